#pragma once

#include "platform/DirectoryWatcher.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvento {

class SettingsStore;

// When a file in the inbox is a complete job. A file renamed into the inbox and not written
// since is complete at once. A file created or written in place is taken only once it has been
// quiet for the quiet period ([Servis] SessizlikMs in Ayar.ini, 1 s when absent): no write
// since it was last closed after writing, and the same size and time at two looks. A file
// seen with no notice about it (no notices here, or a timer's pass) counts as just written. A
// quiet file written in place that is not a whole job yet waits on while it changes, until it has
// been quiet for the incomplete wait ([Servis] EksikBeklemeSn, 10 s when absent).
// It also says when a pass may next find a job ready, so that the service wakes for arrivals
// instead of waiting for its one-second tick, and not for its own write-backs and moves: a file
// the pass wrote back is known by its name and by its size and time as the pass left it, since
// a system may announce our replacement of it as a creation or a write (Windows does) as well as
// the rename it is.
class Pickup {
public:
    static constexpr auto Section = "Servis";
    static constexpr auto QuietKey = "SessizlikMs";
    static constexpr qint64 DefaultQuietMs = 1000;
    static constexpr qint64 MaxQuietMs = 60 * 1000;
    // How long a file written in place may stay quiet without being a whole job before it is taken
    // as it is ([Servis] EksikBeklemeSn in Ayar.ini, in seconds).
    static constexpr auto IncompleteKey = "EksikBeklemeSn";
    static constexpr qint64 DefaultIncompleteWaitMs = 10 * 1000;
    static constexpr qint64 MaxIncompleteWaitMs = 10 * 60 * 1000;

    enum class Verdict {
        Take, // complete: a job now
        Quiet, // written in place lately: wait for its quiet period
        Writing, // still open for writing
    };

    // A milliseconds count that only goes forward.
    using Ticks = std::function<qint64()>;

    // Watches `inbox` (an empty path: no notices, as on a file system without them) and reads
    // the quiet period from `settings` (none: the default).
    Pickup(const QString& inbox, const SettingsStore* settings, Ticks ticks = {});
    ~Pickup();
    Pickup(const Pickup&) = delete;
    Pickup& operator=(const Pickup&) = delete;

    // A pass begins over the files `present` in the inbox: notices about them are read, and what
    // is known of files no longer there is let go. The quiet period is read again in the pass
    // when a file written in place asks for it.
    void BeginPass(const QSet<QString>& present);
    // The pass ended: the notices it caused itself (its write-backs and moves) are read at once.
    void EndPass();
    bool InPass() const { return m_inPass; }
    // Passes begun so far.
    quint64 Passes() const { return m_passes; }

    // At the top of each file of a pass: `path` as listed, `changed` when its size or time
    // differ from the pass before.
    Verdict Look(const QString& path, bool changed);
    // The file was seen being written in place by notices of the system (created or written, not
    // renamed in since), as opposed to merely found: a writer that may still be adding to it.
    bool WrittenInPlace(const QString& path) const;
    // After Look said Take: the file was renamed in and not written since, so it is judged at once
    // (a file merely found counts as written in place).
    bool RenamedIn(const QString& path) const;
    // A file written in place that Look let through but that is no whole job yet: true while it
    // is to wait on, quiet for less than the incomplete wait (a pass is then due when that ends);
    // false once it has been quiet that long, to be taken as it is.
    bool WaitsToBeComplete(const QString& path);
    // The file is a whole job: no wait for the rest of it.
    void Complete(const QString& path);
    // The pass replaced the file at `path` with its answer: notices of that are no arrival.
    void WroteBack(const QString& path);

    // Milliseconds until a pass may find a job ready that waits now (0: at once); none when no
    // file waits for anything but its writer. Reads the notices that arrived first.
    std::optional<qint64> DueInMs();

    // Calls `wake` from the event loop whenever notices arrive outside a pass (it should ask
    // DueInMs); an empty one stops it. Needs a running Qt application.
    void WakeWith(std::function<void()> wake);

    // Size and modification time, to see that a file was written since a look.
    struct Stamp {
        qint64 Size = 0;
        qint64 Modified = 0;
        bool operator==(const Stamp&) const = default;
    };
    // None when there is no such file.
    static std::optional<Stamp> StampOf(const QString& path);

    // What the notices and looks said; public for the watcher's notices and for tests.
    void Note(const DirectoryWatcher::Notice& notice);
    qint64 QuietMs() const { return m_quietMs; }
    // Milliseconds on the count the quiet period is measured by.
    qint64 Now() const { return m_ticks(); }
    void SetQuietMs(qint64 ms) { m_quietMs = ms; }
    qint64 IncompleteWaitMs() const { return m_incompleteMs; }

private:
    struct Seen {
        qint64 Since = 0; // last written, or first seen without a notice
        bool RenamedIn = false; // arrived complete and not written since
        bool Writing = false; // written, and not closed since
        bool News = false; // a notice came since the last look
        bool Waiting = false; // the last look found it not quiet yet
        bool InPlace = false; // notices said it was created or written here, not renamed in
        bool Incomplete = false; // quiet, written in place, and no whole job yet
    };

    // The file is as the pass wrote it back: a notice about it is the write-back's.
    bool OwnWrite(const QString& name);

    void ReadNotices();
    qint64 ReadQuietMs();
    qint64 ReadIncompleteMs();

    std::unique_ptr<DirectoryWatcher> m_watcher;
    const SettingsStore* m_settings;
    Ticks m_ticks;
    qint64 m_quietMs = DefaultQuietMs;
    bool m_quietRead = false; // in this pass
    qint64 m_incompleteMs = DefaultIncompleteWaitMs;
    bool m_incompleteRead = false; // in this pass
    QHash<QString, Seen> m_seen; // by file name
    struct Written {
        QString Path;
        Stamp As;
    };
    QHash<QString, Written> m_written; // by file name: written back by a pass, as it was left
    bool m_inPass = false;
    bool m_lost = false; // notices were lost: every file deserves a look
    quint64 m_passes = 0;
};

} // namespace orvento
