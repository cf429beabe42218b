#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

namespace orvento {

// The window's modal boxes. Tests put a recorder in place so that no box ever blocks a run.
// Every text is shown as plain text: what a device, a proxy or a file name holds is never markup.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Text, OK button, no icon.
    virtual void Message(QWidget* parent, const QString& caption, const QString& text) = 0;
    // Text, and what it means and what to do next, OK button, stop icon: the box shows the
    // explanation first and the text (often technical) after it.
    virtual void Error(QWidget* parent, const QString& caption, const QString& text, const QString& explanation) = 0;
    // Text, a question icon and one button per answer; the position of the button pressed. The
    // answer at `safe` is the default button and what Escape and the close box mean.
    virtual int Question(
        QWidget* parent, const QString& caption, const QString& text, const QStringList& answers, int safe)
        = 0;
    // Asks for an invoice number twice, both fields the same (both may be empty); nullopt when the
    // operator goes back.
    virtual std::optional<QString> InvoiceNumber(QWidget* parent, const QString& caption, const QString& text) = 0;
    // `withdrawn`: closes the question or the invoice number box that is open, as Escape would, and
    // the ones that would follow it at once (another window answered first); false ends that.
    virtual void Withdraw(bool withdrawn) { (void)withdrawn; }
};

class ModalMessageBoxes final : public MessageBoxes {
public:
    void Message(QWidget* parent, const QString& caption, const QString& text) override;
    void Error(QWidget* parent, const QString& caption, const QString& text, const QString& explanation) override;
    int Question(
        QWidget* parent, const QString& caption, const QString& text, const QStringList& answers, int safe) override;
    std::optional<QString> InvoiceNumber(QWidget* parent, const QString& caption, const QString& text) override;
    void Withdraw(bool withdrawn) override;

private:
    QPointer<QDialog> m_open;
    bool m_withdrawn = false;
};

// The boxes as ModalMessageBoxes shows them, before they are shown: tests look at them.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& caption, const QString& text);
std::unique_ptr<QMessageBox> MakeErrorBox(
    QWidget* parent, const QString& caption, const QString& text, const QString& explanation);
std::unique_ptr<QMessageBox> MakeQuestionBox(
    QWidget* parent, const QString& caption, const QString& text, const QStringList& answers, int safe);

} // namespace orvento
