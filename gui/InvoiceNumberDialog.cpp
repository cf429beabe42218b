#include "gui/InvoiceNumberDialog.h"

#include "gui/OneLineValidator.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvento {

InvoiceNumberDialog::InvoiceNumberDialog(QWidget* parent, const QString& caption, const QString& text)
    : QDialog(parent)
{
    setWindowTitle(caption);
    auto* intro = new QLabel(text, this);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    First = new QLineEdit(this);
    Second = new QLineEdit(this);
    auto* oneLine = new OneLineValidator(this);
    First->setValidator(oneLine);
    Second->setValidator(oneLine);
    Mismatch = new QLabel(QStringLiteral("İki numara aynı değil."), this);
    QPalette red = Mismatch->palette();
    red.setColor(QPalette::WindowText, Qt::darkRed);
    Mismatch->setPalette(red);
    Mismatch->setVisible(false);

    auto* buttons = new QDialogButtonBox(this);
    Accept = buttons->addButton(QStringLiteral("Tamam"), QDialogButtonBox::AcceptRole);
    Back = buttons->addButton(QStringLiteral("Vazgeç"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Fatura No"), First);
    form->addRow(QStringLiteral("Fatura No (tekrar)"), Second);
    // Room for a whole invoice number, and a width for the wrapped text to take its lines at: a
    // window's layout does not ask a wrapped text how tall it gets at the window's width, so
    // without one the text was cut. The dialog still grows for the mismatch line, a large font or
    // scaling, as its layout asks.
    const int number = fontMetrics().horizontalAdvance(QStringLiteral("W")) * 20;
    First->setMinimumWidth(number);
    Second->setMinimumWidth(number);
    intro->setMinimumWidth(number * 3 / 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(Mismatch);
    layout->addWidget(buttons);

    connect(First, &QLineEdit::textChanged, this, &InvoiceNumberDialog::Check);
    connect(Second, &QLineEdit::textChanged, this, &InvoiceNumberDialog::Check);
    Check();
    First->setFocus();
}

QString InvoiceNumberDialog::Number() const
{
    return First->text();
}

void InvoiceNumberDialog::Check()
{
    const bool same = First->text() == Second->text();
    Accept->setEnabled(same);
    // Enter goes on only when both are the same; otherwise it does nothing.
    Accept->setDefault(same);
    Mismatch->setVisible(!same && !Second->text().isEmpty());
}

} // namespace orvento
