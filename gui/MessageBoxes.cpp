#include "gui/MessageBoxes.h"

#include "gui/InvoiceNumberDialog.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace orvento {
namespace {

constexpr auto AnswerProperty = "orventoAnswer";

std::unique_ptr<QMessageBox> MakeBox(QMessageBox::Icon icon, QWidget* parent, const QString& caption,
    const QString& text, const QString& explanation, QMessageBox::StandardButtons buttons)
{
    auto box = std::make_unique<QMessageBox>(icon, caption, QString(), buttons, parent);
    box->setTextFormat(Qt::PlainText);
    // The operator reads Turkish first: what happened and what to do; the technical text (a
    // library's or the device's English, as the log has it) comes last.
    if (explanation.isEmpty()) {
        box->setText(text);
    } else {
        box->setText(explanation);
        box->setInformativeText(text);
    }
    // Turkish whatever the system's language, also where Qt's own Turkish texts are missing.
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->setText(QStringLiteral("Tamam"));
    // The second paragraph's label does not take the box's format: each label is told itself.
    for (QLabel* label : box->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    return box;
}

} // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& caption, const QString& text)
{
    return MakeBox(QMessageBox::NoIcon, parent, caption, text, {}, QMessageBox::Ok);
}

std::unique_ptr<QMessageBox> MakeErrorBox(
    QWidget* parent, const QString& caption, const QString& text, const QString& explanation)
{
    return MakeBox(QMessageBox::Critical, parent, caption, text, explanation, QMessageBox::Ok);
}

std::unique_ptr<QMessageBox> MakeQuestionBox(
    QWidget* parent, const QString& caption, const QString& text, const QStringList& answers, int safe)
{
    auto box = MakeBox(QMessageBox::Question, parent, caption, text, {}, QMessageBox::NoButton);
    for (qsizetype i = 0; i < answers.size(); ++i) {
        QPushButton* button = box->addButton(answers[i], QMessageBox::ActionRole);
        button->setProperty(AnswerProperty, int(i));
        if (i == safe) {
            // Enter, Escape and the close box all take the answer that does nothing.
            box->setDefaultButton(button);
            box->setEscapeButton(button);
        }
    }
    return box;
}

void ModalMessageBoxes::Message(QWidget* parent, const QString& caption, const QString& text)
{
    MakeMessageBox(parent, caption, text)->exec();
}

void ModalMessageBoxes::Error(QWidget* parent, const QString& caption, const QString& text, const QString& explanation)
{
    MakeErrorBox(parent, caption, text, explanation)->exec();
}

int ModalMessageBoxes::Question(
    QWidget* parent, const QString& caption, const QString& text, const QStringList& answers, int safe)
{
    if (m_withdrawn)
        return safe;
    const auto box = MakeQuestionBox(parent, caption, text, answers, safe);
    m_open = box.get();
    box->exec();
    const QAbstractButton* pressed = box->clickedButton();
    return pressed ? pressed->property(AnswerProperty).toInt() : safe;
}

std::optional<QString> ModalMessageBoxes::InvoiceNumber(QWidget* parent, const QString& caption, const QString& text)
{
    if (m_withdrawn)
        return std::nullopt;
    InvoiceNumberDialog dialog(parent, caption, text);
    m_open = &dialog;
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Number();
}

void ModalMessageBoxes::Withdraw(bool withdrawn)
{
    m_withdrawn = withdrawn;
    if (withdrawn && m_open)
        m_open->reject();
}

} // namespace orvento
