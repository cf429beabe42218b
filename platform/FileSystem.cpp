#include "platform/FileSystem.h"

#include <QDir>
#include <QDirIterator>

// What both systems share; reading, replacing and moving files are in FileSystemPosix.cpp and
// FileSystemWindows.cpp.

namespace orvento {

QString FileSystem::BusyText()
{
    return QStringLiteral("The process cannot access the file because it is being used by another process");
}

QString FileSystem::TooLargeText()
{
    return QStringLiteral("The file is larger than 8 MiB");
}

QStringList FileSystem::ListFiles(const QString& folder)
{
    QStringList files;
    // Unsorted: the directory's own order, as the back office sees it.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

bool FileSystem::MakePath(const QString& folder)
{
    return QDir().mkpath(folder);
}

FileSystem::ReadResult FileSystem::Read(const QString& path)
{
    return ReadWhole(path, false);
}

FileSystem::ReadResult FileSystem::ReadShared(const QString& path)
{
    return ReadWhole(path, true);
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

} // namespace orvento
