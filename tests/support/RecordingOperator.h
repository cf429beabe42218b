#pragma once

#include "app/OperatorPort.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace orvento::test {

// Records what the core tells the operator, in order, instead of showing it.
class RecordingOperator final : public OperatorPort {
public:
    QStringList LogLines; // every line appended, in order
    std::vector<QString> TrayHints; // every hint set
    std::vector<std::pair<QString, QString>> Balloons; // title, text
    std::vector<QString> Messages; // message box texts
    int PendingEventRuns = 0;
    int FieldChanges = 0;

    void AppendLogLines(const QStringList& lines) override { LogLines += lines; }
    void ProcessPendingEvents() override { ++PendingEventRuns; }
    void SetTrayHint(const QString& hint) override { TrayHints.push_back(hint); }
    void ShowBalloon(const QString& title, const QString& text) override { Balloons.emplace_back(title, text); }
    void ShowMessage(const QString& text) override { Messages.push_back(text); }
    void DeviceFieldsChanged() override { ++FieldChanges; }

    // The log as one text, lines joined by "\n", for compact expectations.
    QString LogText() const { return LogLines.join(u'\n'); }
};

} // namespace orvento::test
