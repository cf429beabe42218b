#pragma once

// Every sync to the disk this program asks for, SQLite's included, counted by standing in for the
// C library's functions (SyncCounterPosix.cpp, linked into every program that uses the count), with
// the path of each file or folder synced. Linux only.

#ifdef __linux__
#include <atomic>
#include <string>
#include <vector>

namespace orvento::test {
extern std::atomic<long> SyncCount;

// The paths synced, in order, while recording is on.
class SyncedPaths {
public:
    static void Start();
    static std::vector<std::string> Stop();
    static void Add(int fd);
};
} // namespace orvento::test

#endif
