/*
 * Holds what FileSystem shares on both systems: the drill switch for a full disk, the fixed texts
 * for busy and oversized files, the escaping of names that are not UTF-8, and thin forms of Read,
 * Replace and MoveWithoutReplace that pass their defaults on to ReadWhole, ReplaceWhole and Move.
 * CreateInFolder builds on Replace and the move that never replaces.
 */
#include "platform/FileSystem.h"

#include "platform/TextRules.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <atomic>

// What both systems share; reading, replacing and moving files are in FileSystemPosix.cpp and
// FileSystemWindows.cpp.

namespace orvento {

namespace {

// Atomic, so a test can switch the drill from any thread while others write.
std::atomic<bool> fullDisk { false };

} // namespace

void FileSystem::SimulateFullDisk(bool full)
{
    fullDisk = full;
}

bool FileSystem::FullDiskSimulated()
{
    return fullDisk;
}

QString FileSystem::BusyText()
{
    return QStringLiteral("The process cannot access the file because it is being used by another process");
}

QString FileSystem::TooLargeText()
{
    return QStringLiteral("The file is larger than 8 MiB");
}

QString FileSystem::UnreadableName(QByteArrayView name)
{
    // A U+FEFF in a name is a character of it, not a byte order mark to drop.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString text;
    for (qsizetype i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const qsizetype length = Utf8CharacterLength(name, i);
        // A byte that starts no complete character (length 0), a control byte, DEL or a backslash
        // becomes three octal digits; escaping the backslash keeps the output unambiguous. For
        // 0xFF: 0xFF >> 6 = 3, (0xFF >> 3) & 7 = 7, 0xFF & 7 = 7, giving "\377".
        if (length == 0 || byte < 0x20 || byte == 0x7F || byte == '\\') {
            text += u'\\';
            text += QChar(u'0' + (byte >> 6));
            text += QChar(u'0' + ((byte >> 3) & 7));
            text += QChar(u'0' + (byte & 7));
            ++i;
            continue;
        }
        text += decoder(name.sliced(i, length));
        i += length;
    }
    return text;
}

bool FileSystem::MakePath(const QString& folder)
{
    return QDir().mkpath(folder);
}

FileSystem::ReadResult FileSystem::Read(const QString& path, qint64 limit)
{
    return ReadWhole(path, false, limit);
}

FileSystem::ReadResult FileSystem::ReadShared(const QString& path, qint64 limit)
{
    return ReadWhole(path, true, limit);
}

FileSystem::WriteResult FileSystem::Replace(const QString& path, const QByteArray& bytes)
{
    return ReplaceWhole(path, bytes, false, Durability::ContentAndName);
}

FileSystem::WriteResult FileSystem::Replace(const QString& path, const QByteArray& bytes, Durability durability)
{
    return ReplaceWhole(path, bytes, false, durability);
}

FileSystem::WriteResult FileSystem::ReplaceExclusive(const QString& path, const QByteArray& bytes)
{
    return ReplaceWhole(path, bytes, true, Durability::ContentAndName);
}

FileSystem::WriteResult FileSystem::ReplaceExclusive(const QString& path, const QByteArray& bytes, Durability durability)
{
    return ReplaceWhole(path, bytes, true, durability);
}

bool FileSystem::MoveWithoutReplace(const QString& file, const QString& folder)
{
    // The plain form moves with ContentOnly, whereas the plain Replace uses ContentAndName.
    return Move(file, folder, Durability::ContentOnly).State == Status::Ok;
}

bool FileSystem::MoveWithoutReplace(const QString& file, const QString& folder, Durability durability)
{
    return Move(file, folder, durability).State == Status::Ok;
}

bool FileSystem::CreateInFolder(const QString& folder, const QString& name, const QByteArray& bytes)
{
    // Made complete under its own name in a folder of its own beside the target, then moved in
    // by the move that never replaces.
    QDir staging(QDir(folder).filePath(QString::fromLatin1(TempFolderName)));
    // 64 random bits as exactly 16 hex digits, so each call stages in a folder of its own and two
    // calls for the same name never share a file.
    const QString place = QStringLiteral("new-%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    if (!MakePath(staging.filePath(place)))
        return false;
    const QString staged = staging.filePath(place + u'/' + name);
    // Replace puts every byte on the disk before the move, and the move fails rather than take a
    // name already in `folder`.
    const bool created = Replace(staged, bytes).State == Status::Ok
        && MoveWithoutReplace(staged, folder, Durability::ContentAndName);
    // Runs on success too, when the file has already moved away; the place folder is then removed
    // whatever is left in it, while the staging folder itself stays.
    QFile::remove(staged);
    QDir(staging.filePath(place)).removeRecursively();
    return created;
}

} // namespace orvento
