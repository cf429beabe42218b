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

    enum class Outcome {
        Acquired, // this program now holds the folder
        HeldByAnother, // another copy runs there
        FolderRefused, // the folder takes no file of ours (read-only, no right to write): see ErrorText
    };
    struct Result {
        Outcome State = Outcome::Acquired;
        QString ErrorText; // the system's reason when the folder refused
    };
    Result TryAcquire();
    // The process that holds the folder's lock, as its lock file names it; empty when none does.
    static std::optional<qint64> Holder(const QString& folder);

private:
    QString m_folder;
    QLockFile m_file;
};

} // namespace orvento
