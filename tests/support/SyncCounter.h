#pragma once

// Every sync to the disk this program asks for, SQLite's included, counted by standing in for the
// C library's functions. Include it in one source file of a program; Linux only.

#ifdef __linux__
#include <dlfcn.h>

#include <atomic>

namespace orvento::test {
inline std::atomic<long> SyncCount { 0 };
} // namespace orvento::test

extern "C" int fsync(int fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    ++orvento::test::SyncCount;
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    ++orvento::test::SyncCount;
    return real(fd);
}
#endif
