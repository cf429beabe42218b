#pragma once

#include <QString>
#include <QTextStream>

namespace orvento {

// `--service`: the receipt service alone, with no window, tray or display, over the same folder,
// settings, journal, day log and instance lock as the window. Windows attach over the local
// socket. SIGTERM and SIGINT end it cleanly: no job is started any more, the one at the device is
// finished and recorded, the status file says it stopped, and the exit code is 0. `err` gets the
// reason it could not start (exit code 1).
int RunServiceAlone(const QString& folder, QTextStream& err);

// Ayar.ini says that a service running alone serves this folder (`[Servis] Mod=hizmet`): a window
// started there never runs a service of its own.
bool ServedByService(const QString& folder);

} // namespace orvento
