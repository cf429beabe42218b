#pragma once

#include <QLockFile>
#include <QString>

#include <optional>

namespace orvento {

// One program per folder: two copies beside the same inbox would both read the same job files
// and send the same sale twice. The lock lives in a file of the executable's folder and is held
// for the program's lifetime; a copy that crashed leaves it behind, and the next start takes it
// over once that process is gone.
class InstanceLock {
public:
    static constexpr auto FileName = "orvento-connection.lock";

    explicit InstanceLock(const QString& folder);
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this program now holds the folder, false while another copy runs there.
    bool TryAcquire();
    // The process that holds the folder's lock, as its lock file names it; empty when none does.
    static std::optional<qint64> Holder(const QString& folder);

private:
    QLockFile m_file;
};

} // namespace orvento
