#pragma once

// Every sync to the disk this program asks for, SQLite's included, counted by standing in for the
// C library's functions, with the path of each file or folder synced. Include it in one source
// file of a program; Linux only.

#ifdef __linux__
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace orvento::test {
inline std::atomic<long> SyncCount { 0 };

// The paths synced, in order, while recording is on.
class SyncedPaths {
public:
    static void Start()
    {
        const std::lock_guard lock(Mutex());
        Paths().clear();
        Recording() = true;
    }
    static std::vector<std::string> Stop()
    {
        const std::lock_guard lock(Mutex());
        Recording() = false;
        return std::move(Paths());
    }
    static void Add(int fd)
    {
        const std::lock_guard lock(Mutex());
        if (!Recording())
            return;
        char path[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
        Paths().push_back(n > 0 ? std::string(path, size_t(n)) : link);
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static bool& Recording()
    {
        static bool recording = false;
        return recording;
    }
    static std::vector<std::string>& Paths()
    {
        static std::vector<std::string> paths;
        return paths;
    }
};
} // namespace orvento::test

extern "C" int fsync(int fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    ++orvento::test::SyncCount;
    orvento::test::SyncedPaths::Add(fd);
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    ++orvento::test::SyncCount;
    orvento::test::SyncedPaths::Add(fd);
    return real(fd);
}
#endif
