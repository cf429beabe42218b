/*
 * Builds the main window, giving it only a fixed caption.
 */
#include "app/TAnaForm.h"

namespace orvento {

TAnaForm::TAnaForm(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Orvento Connection vs.1.02.01"));
}

} // namespace orvento
