#pragma once

#include <QIcon>
#include <QPixmap>

namespace orvento {

// The logo of the panel and the tray icon, drawn rather than shipped as image files.
QPixmap LogoPixmap(const QSize& size);
QIcon TrayIconImage();

} // namespace orvento
