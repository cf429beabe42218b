#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace orvento {

// The window's modal boxes. Tests put a recorder in place so that no box ever blocks a run.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Text, OK button, no icon.
    virtual void Message(QWidget* parent, const QString& caption, const QString& text) = 0;
    // Text, OK button, stop icon.
    virtual void Error(QWidget* parent, const QString& caption, const QString& text) = 0;
    // Text, a question icon and one button per answer; the position of the button pressed, or -1
    // when the box was closed without one.
    virtual int Question(QWidget* parent, const QString& caption, const QString& text, const QStringList& answers) = 0;
};

class ModalMessageBoxes final : public MessageBoxes {
public:
    void Message(QWidget* parent, const QString& caption, const QString& text) override;
    void Error(QWidget* parent, const QString& caption, const QString& text) override;
    int Question(QWidget* parent, const QString& caption, const QString& text, const QStringList& answers) override;
};

} // namespace orvento
