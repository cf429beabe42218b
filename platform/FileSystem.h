#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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
        Failed, // anything else; ErrorText says what
    };

    struct ReadResult {
        Status State = Status::Ok;
        QByteArray Bytes;
        QString ErrorText; // the system's text, empty when State is Ok or Missing
    };

    struct WriteResult {
        Status State = Status::Ok;
        QString ErrorText;
    };

    // What the operator reads when a job file is still held by another program: the wording
    // the back office's operators know from Windows.
    static QString BusyText();

    // Full paths of the files directly in `folder`, in the order the directory gives them,
    // hidden files included; sub-folders and special files (pipes, sockets, devices) are left
    // out. A missing folder gives an empty list.
    static QStringList ListFiles(const QString& folder);

    // Creates `folder` with any missing parents. True when it exists afterwards.
    static bool MakePath(const QString& folder);

    // Moves `file` into `folder` under its own name. Never replaces a file already there, even
    // when another program moves a file of that name at the same moment. False on any failure,
    // with the source left where it was.
    static bool MoveWithoutReplace(const QString& file, const QString& folder);

    // Reads the whole file while other programs may read it too, but refuses (Busy) while any
    // program has it open for writing: a job file still being written is not a job yet.
    static ReadResult ReadShared(const QString& path);

    // Replaces the file's content as one step: the new bytes go to an unnamed file in the same
    // folder, reach the disk, and only then take the old file's place, so a crash, a full disk
    // or a power cut leaves either the old or the new content, never a torn file. Refuses
    // (Busy) while another program has the file open at all. The old file's permissions are kept.
    static WriteResult ReplaceExclusive(const QString& path, const QByteArray& bytes);
};

} // namespace orvento
