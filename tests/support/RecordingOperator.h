#pragma once

#include "app/OperatorPort.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <utility>
#include <vector>

namespace orvento::test {

// Records what the core tells the operator, in order, instead of showing it.
class RecordingOperator final : public OperatorPort {
public:
    QStringList LogLines; // every line appended, in order
    QStringList FileOnlyLines; // lines for the day file alone
    std::vector<QString> TrayHints; // every hint set
    std::vector<std::pair<QString, QString>> Balloons; // title, text
    std::vector<QString> Messages; // message box texts
    std::vector<QString> Questions; // texts of the questions about unanswered jobs
    std::vector<UnansweredJob> AskedJobs; // the same questions as data
    std::deque<UnansweredJobAnswer> Answers; // answers to give, in order; then Hold
    std::vector<QString> GrownQuestions; // texts of the questions about sales written again
    std::deque<GrownJobChoice> GrownAnswers; // answers to give, in order; then FileRefused
    int PendingEventRuns = 0;
    int FieldChanges = 0;

    void AppendLogLines(const QStringList& lines) override { LogLines += lines; }
    void AppendFileOnlyLines(const QStringList& lines) override { FileOnlyLines += lines; }
    void ProcessPendingEvents() override { ++PendingEventRuns; }
    void SetTrayHint(const QString& hint) override { TrayHints.push_back(hint); }
    void ShowBalloon(const QString& title, const QString& text) override { Balloons.emplace_back(title, text); }
    void ShowMessage(const QString& text) override { Messages.push_back(text); }
    void DeviceFieldsChanged() override { ++FieldChanges; }
    UnansweredJobAnswer AskUnansweredJob(const UnansweredJob& job) override
    {
        Questions.push_back(job.Text);
        AskedJobs.push_back(job);
        if (Answers.empty())
            return {};
        const UnansweredJobAnswer answer = Answers.front();
        Answers.pop_front();
        return answer;
    }

    GrownJobChoice AskGrownJob(const QString&, const QString& text) override
    {
        GrownQuestions.push_back(text);
        if (GrownAnswers.empty())
            return GrownJobChoice::FileRefused;
        const GrownJobChoice answer = GrownAnswers.front();
        GrownAnswers.pop_front();
        return answer;
    }

    // The log as one text, lines joined by "\n", for compact expectations.
    QString LogText() const { return LogLines.join(u'\n'); }
};

} // namespace orvento::test
