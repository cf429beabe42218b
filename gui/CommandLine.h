#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;

namespace orvento {

// What the program does when started with arguments: --help, --version, --check <job file>...
// A mode starts no window, takes no instance lock (it runs beside a running copy), contacts no
// device and writes no file. `folder` is the executable's (birim.ini is read there, as the
// service reads it). Returns the exit code, or nothing when there are no arguments and the
// window is to start.
std::optional<int> RunCommandLine(const QStringList& arguments, const QString& folder, QTextStream& out);

// The exit codes of --check; for several files the highest of them.
enum CheckExit : int {
    CheckWouldSend = 0,
    CheckRefused = 1, // refused by us: an amount, eSenaryo, an unknown Tip, not UTF-8, the device address
    CheckConfirmed = 2, // Onay is not 0: not sent
    CheckUnreadable = 3, // missing, busy, or not readable
    CommandLineUsage = 64, // an unknown option, or --check without a file
};

} // namespace orvento
