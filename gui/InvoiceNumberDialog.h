#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvento {

// Asks for the invoice number of a receipt the operator saw on the device, twice: a number typed
// wrong would be written into the back office's job file as the sale's. The two fields must be the
// same to go on; both may be left empty (the device gave no number).
class InvoiceNumberDialog final : public QDialog {
    Q_OBJECT
public:
    InvoiceNumberDialog(QWidget* parent, const QString& caption, const QString& text);

    QString Number() const;

    QLineEdit* First;
    QLineEdit* Second;
    QLabel* Mismatch;
    QPushButton* Accept;
    QPushButton* Back;

private:
    void Check();
};

} // namespace orvento
