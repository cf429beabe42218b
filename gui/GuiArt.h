#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QStringList>

namespace orvento {

// The logo of the panel and the tray icon, drawn rather than shipped as image files.
QPixmap LogoPixmap(const QSize& size);
// The mark in every size a platform asks for, each drawn when first asked for: the tray and the
// window ask for two or three of them, and the offscreen platform for none. A valid `badge` adds a
// dot of that colour in the corner (the service's state in the tray).
QIcon TrayIconImage(const QColor& badge = QColor());

// The typeface to ask for in place of one the window was drawn with on Windows ("Segoe UI",
// "Tahoma", "Courier New"): the face itself where it is installed, otherwise the nearest installed
// face of the same kind, chosen once. A face that is not installed would make every font built
// from it search the system for a substitute. Other names come back unchanged.
QString InstalledFamily(const QString& family);

// The first of the candidates that is installed, ignoring case and a foundry in brackets after a
// name ("Noto Sans [GOOG]"); empty when there is none.
QString FirstInstalled(const QStringList& candidates, const QStringList& installed);

} // namespace orvento
