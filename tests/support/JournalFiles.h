#pragma once

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

namespace orvento::test {

// Journals as earlier programs left them, made with SQLite itself, for the tests of reading and
// upgrading them.

// The first journal's table, before it had a version.
inline constexpr char FirstJournalTable[]
    = "CREATE TABLE Exchanges (Id INTEGER PRIMARY KEY, FileName TEXT NOT NULL, Sha256 TEXT NOT NULL,"
      " JobType TEXT NOT NULL, Endpoint TEXT NOT NULL, Body BLOB NOT NULL, SentAt INTEGER NOT NULL,"
      " State TEXT NOT NULL, Status INTEGER, ContentType BLOB, Reply BLOB, AnsweredAt INTEGER,"
      " ClosedAt INTEGER, CloseReason TEXT);";
// What version 1 added to it.
inline constexpr char VersionOneColumns[]
    = "ALTER TABLE Exchanges ADD COLUMN WrittenSha256 TEXT; ALTER TABLE Exchanges ADD COLUMN Folder TEXT;"
      "ALTER TABLE Exchanges ADD COLUMN Settlement TEXT; PRAGMA user_version = 1;";

// What version 2 added to version 1.
inline constexpr char VersionTwoColumns[]
    = "ALTER TABLE Exchanges ADD COLUMN JobId INTEGER; ALTER TABLE Exchanges ADD COLUMN Amount REAL;"
      "ALTER TABLE Exchanges ADD COLUMN Result TEXT; ALTER TABLE Exchanges ADD COLUMN ErrorSource TEXT;"
      "ALTER TABLE Exchanges ADD COLUMN ErrorCode TEXT; ALTER TABLE Exchanges ADD COLUMN ErrorMessage TEXT;"
      "PRAGMA user_version = 2;";

// Runs `sql` on the database at `path` in write-ahead-log mode; SQLite's error, or empty.
inline QString RunOnJournal(const QString& path, const QByteArray& sql)
{
    sqlite3* db = nullptr;
    QString error;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK
        || sqlite3_exec(db, ("PRAGMA journal_mode=WAL;" + sql).constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    return error;
}

// PRAGMA user_version of the database at `path`, or -1 when it cannot be read.
inline int JournalVersion(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* version = nullptr;
    int value = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr) == SQLITE_OK
        && sqlite3_step(version) == SQLITE_ROW)
        value = sqlite3_column_int(version, 0);
    sqlite3_finalize(version);
    sqlite3_close(db);
    return value;
}

} // namespace orvento::test
