#pragma once

#include "platform/FileSystem.h"

#include <sqlite3.h>


namespace orvento::test {

// A full disk for the whole program, switched on and off by a test: the file layer's own drill
// (every write of a file's content fails with the system's "disk full" error) and, for the
// journal, SQLite's file layer wrapped so that every write fails with SQLITE_FULL, as SQLite
// reports a full disk. Install() makes the wrapper the default for connections opened after it;
// it is harmless while the disk is not full.
class FullDisk {
public:
    static void Install()
    {
        static bool installed = false;
        if (installed)
            return;
        installed = true;
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        static sqlite3_vfs vfs;
        vfs = *real;
        vfs.zName = "orvento-full-disk";
        vfs.pAppData = real;
        vfs.szOsFile = int(sizeof(File)) + real->szOsFile;
        vfs.xOpen = &Open;
        sqlite3_vfs_register(&vfs, 1);
    }

    static void Set(bool full) { FileSystem::SimulateFullDisk(full); }

private:
    // Our file, with SQLite's own behind it in the same allocation.
    struct File {
        sqlite3_file Base;
        sqlite3_file* Real;
    };

    static sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->Real; }

    static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
        auto* ours = reinterpret_cast<File*>(file);
        ours->Real = reinterpret_cast<sqlite3_file*>(ours + 1);
        ours->Base.pMethods = nullptr;
        const int rc = real->xOpen(real, name, ours->Real, flags, outFlags);
        if (ours->Real->pMethods)
            ours->Base.pMethods = Methods();
        return rc;
    }

    // Every call goes to the file's own methods; a write only while the disk is not full.
    static const sqlite3_io_methods* Methods()
    {
        static const sqlite3_io_methods methods = [] {
            sqlite3_io_methods m {};
            m.iVersion = 3;
            m.xClose = [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); };
            m.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
                return Real(f)->pMethods->xRead(Real(f), p, n, at);
            };
            m.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
                return FileSystem::FullDiskSimulated() ? SQLITE_FULL : Real(f)->pMethods->xWrite(Real(f), p, n, at);
            };
            m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); };
            m.xSync = [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); };
            m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); };
            m.xLock = [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); };
            m.xUnlock = [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xUnlock(Real(f), lock); };
            m.xCheckReservedLock
                = [](sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); };
            m.xFileControl
                = [](sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); };
            m.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
            m.xDeviceCharacteristics
                = [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); };
            // Shared memory (the write-ahead log's index) and memory-mapped reads, where the file has them.
            m.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** p) {
                const sqlite3_io_methods* r = Real(f)->pMethods;
                return r->iVersion >= 2 && r->xShmMap ? r->xShmMap(Real(f), page, size, extend, p) : SQLITE_IOERR;
            };
            m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
                return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
            };
            m.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
            m.xShmUnmap = [](sqlite3_file* f, int deleteFlag) {
                const sqlite3_io_methods* r = Real(f)->pMethods;
                return r->iVersion >= 2 && r->xShmUnmap ? r->xShmUnmap(Real(f), deleteFlag) : SQLITE_OK;
            };
            m.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** p) {
                const sqlite3_io_methods* r = Real(f)->pMethods;
                if (r->iVersion >= 3 && r->xFetch)
                    return r->xFetch(Real(f), at, n, p);
                *p = nullptr;
                return SQLITE_OK;
            };
            m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) {
                const sqlite3_io_methods* r = Real(f)->pMethods;
                return r->iVersion >= 3 && r->xUnfetch ? r->xUnfetch(Real(f), at, p) : SQLITE_OK;
            };
            return m;
        }();
        return &methods;
    }
};

} // namespace orvento::test
