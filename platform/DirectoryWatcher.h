#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace orvento {

// The system's own notices of what happens to the files directly in one folder (inotify on
// Linux, ReadDirectoryChangesW on Windows), which tell a file renamed in, complete, from one
// being written in place. Sub-folders and what happens inside them are left out. A folder that
// does not exist yet is watched for from its parent, and watched once it is made.
class DirectoryWatcher {
public:
    enum class Change {
        RenamedIn, // renamed or moved into the folder: complete as it appears
        Created, // created in the folder (Windows: also moved in from another folder)
        Written, // written to; where the system reports closes, open for writing until Closed
        Closed, // closed after being written (Linux)
        Gone, // removed, or renamed away
        // Notices were lost (too many at once), or the folder itself was made, removed or
        // replaced: nothing known about its files still holds.
        Lost,
    };
    struct Notice {
        Change What;
        QString Name; // the file's name in the folder; empty for Lost
    };

    explicit DirectoryWatcher(const QString& folder);
    ~DirectoryWatcher();
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

    // False when the system gives no notices here (no watch left, a file system without them):
    // then every file counts as unknown.
    bool Active() const;
    // Whether a write is followed by a Closed notice once the writer closes the file.
    static bool ReportsCloses();

    // The notices that arrived since the last call, in order, without waiting for any.
    std::vector<Notice> Take();

    // From now on `ready` runs from the event loop whenever notices are waiting (it should Take
    // them); an empty one stops that. Needs a running Qt application; without this call no event
    // loop is touched.
    void NotifyWith(std::function<void()> ready);

private:
    struct Native; // FooPosix.cpp / FooWindows.cpp
    std::unique_ptr<Native> m_native;
};

} // namespace orvento
