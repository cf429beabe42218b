#pragma once

#include <QByteArray>
#include <QIcon>
#include <QList>

namespace orvento {

// The sizes Windows asks an executable's icon for: lists and the title bar, the taskbar, the
// desktop, and the large views.
inline const QList<int> ExecutableIconSizes { 16, 24, 32, 48, 64, 256 };

// A Windows icon file (.ico) of `icon` drawn at each of `sizes` (square, 1 to 256), every image a
// PNG of 32-bit colour, which Windows reads in icon files since Vista.
QByteArray IconFileBytes(const QIcon& icon, const QList<int>& sizes);

} // namespace orvento
