#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvento {

// The file operations the inbox needs from the operating system. The back office writes job
// files into the inbox while we poll it, so reading and rewriting a job file must respect a
// program that still has it open, and filing a job away must never overwrite another one.
class FileSystem {
public:
    enum class Status {
        Ok,
        Missing, // no such file
        Busy, // another program has the file open (for writing, when we want to read it)
        FolderRefused, // the folder would not take our new file (read-only, no permission, missing)
        Failed, // anything else; ErrorText says what
    };

    // No settings or job file is anywhere near this; a larger one is not read at all, so that a
    // wrong file (a disk image, /dev/zero behind a link) cannot eat the memory.
    static constexpr qint64 MaxFileSize = 8 * 1024 * 1024;
    // Where our temporary files get their names: a hidden folder beside the file, on the same
    // file system. The poller never looks into folders, so no copy there is taken for a job.
    static constexpr auto TempFolderName = ".orvento-tmp";

    struct ReadResult {
        Status State = Status::Ok;
        QByteArray Bytes;
        QString ErrorText; // the system's text, empty when State is Ok or Missing
    };

    struct WriteResult {
        Status State = Status::Ok;
        QString ErrorText;
    };

    // How much of a replacement has reached the disk when Replace returns.
    enum class Durability {
        // The new content and its name: a power cut afterwards finds the new file.
        ContentAndName,
        // The new content only: a power cut before the system writes the folder out on its own
        // may bring back the old file (whole) instead. For a note nothing depends on.
        ContentOnly,
    };

    // What the operator reads when a job file is still held by another program: the wording
    // the back office's operators know from Windows.
    static QString BusyText();
    // Why a file larger than MaxFileSize was not read.
    static QString TooLargeText();

    // Full paths of the files directly in `folder`, in the order the directory gives them,
    // hidden files included; sub-folders and special files (pipes, sockets, devices) are left
    // out. A missing folder gives an empty list. A name the system cannot give as text (bytes
    // that are not UTF-8, on Linux) could be neither opened nor moved through its path: it is
    // left out too, and added to `unreadable`, when given, as UnreadableName writes it.
    static QStringList ListFiles(const QString& folder, QStringList* unreadable = nullptr);
    // A name's bytes for the log: text where they are UTF-8, and every other byte, a control
    // character or a backslash as a backslash and three octal digits ("bad\377\376.ini").
    static QString UnreadableName(QByteArrayView name);

    // Creates `folder` with any missing parents. True when it exists afterwards.
    static bool MakePath(const QString& folder);

    // Moves `file` into `folder` under its own name. Never replaces a file already there, even
    // when another program moves a file of that name at the same moment. False on any failure,
    // with the source left where it was.
    static bool MoveWithoutReplace(const QString& file, const QString& folder);
    // The same, and with ContentAndName the move has reached the disk when it returns: a power
    // cut afterwards finds the file in `folder` and no longer where it was.
    static bool MoveWithoutReplace(const QString& file, const QString& folder, Durability durability);
    // The same, saying why a move failed: Failed with the system's text (a taken name included).
    static WriteResult Move(const QString& file, const QString& folder, Durability durability);

    // Writes `bytes` as a new file `name` in `folder` (made when missing), every byte on the disk
    // before the name appears, and never in place of a file already there (false then, or on any
    // failure, with nothing left behind).
    static bool CreateInFolder(const QString& folder, const QString& name, const QByteArray& bytes);

    // What tells this file from another that later takes its name (device and file number),
    // or nullopt when there is no such file.
    static std::optional<QByteArray> Identity(const QString& path);

    // Reads the whole file. Both forms open without blocking and read only a regular file of
    // at most `limit` bytes (Failed otherwise), so a pipe or a device put in its place can
    // neither freeze the program nor fill its memory.
    static ReadResult Read(const QString& path, qint64 limit = MaxFileSize);
    // The same, and while other programs may read the file too, refuses (Busy) while any
    // program has it open for writing: a job file still being written is not a job yet.
    static ReadResult ReadShared(const QString& path, qint64 limit = MaxFileSize);

    // Replaces the file's content as one step: the new bytes go to a file of ours in the
    // TempFolderName folder beside it, all of them reach the disk, and only then does it take
    // the old file's place, so a crash, a full disk or a power cut leaves either the old or the
    // new content, never a torn file. The old file's permissions are kept; a file whose mode
    // allows no writing is refused, even to the administrator, as is one that is not a regular
    // file. A symbolic link is replaced by the new file, its target left as it was.
    static WriteResult Replace(const QString& path, const QByteArray& bytes);
    static WriteResult Replace(const QString& path, const QByteArray& bytes, Durability durability);
    // The same, and refuses (Busy) while another program has the file open at all.
    static WriteResult ReplaceExclusive(const QString& path, const QByteArray& bytes);
    static WriteResult ReplaceExclusive(const QString& path, const QByteArray& bytes, Durability durability);

    // A drill for fault tests: while on, every write of a file's content fails with the system's
    // own "disk full" error, exactly as on a full disk. Off unless a drill switches it on.
    static void SimulateFullDisk(bool full);
    static bool FullDiskSimulated();

private:
    // What each system does its own way (FileSystemPosix.cpp, FileSystemWindows.cpp).
    static ReadResult ReadWhole(const QString& path, bool denyWriters, qint64 limit);
    static WriteResult ReplaceWhole(
        const QString& path, const QByteArray& bytes, bool exclusive, Durability durability);
};

} // namespace orvento
