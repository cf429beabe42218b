/*
 * Declares the main window, a QWidget with only a constructor.
 */
#pragma once

#include <QWidget>

namespace orvento {

class TAnaForm : public QWidget {
    Q_OBJECT
public:
    explicit TAnaForm(QWidget* parent = nullptr);
};

} // namespace orvento
