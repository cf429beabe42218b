/*
 * Defines fsync and fdatasync with C linkage, so the program's calls reach these definitions
 * first. Each one increments SyncCount, hands the descriptor to SyncedPaths::Add and then calls
 * the next definition, found through dlsym(RTLD_NEXT). Start and Stop bracket a recording window
 * under PathsMutex, and Add turns each descriptor into a path through /proc/self/fd.
 */
#include "support/SyncCounter.h"

#ifdef __linux__
#include <dlfcn.h>
#include <unistd.h>

#include <mutex>

namespace orvento::test {
namespace {
std::mutex PathsMutex;
bool Recording = false;
std::vector<std::string> Paths;
} // namespace

// Defined here, so that a program counting syncs links this file and its stand-ins below.
std::atomic<long> SyncCount { 0 };

void SyncedPaths::Start()
{
    const std::lock_guard lock(PathsMutex);
    Paths.clear();
    Recording = true;
}

std::vector<std::string> SyncedPaths::Stop()
{
    const std::lock_guard lock(PathsMutex);
    Recording = false;
    // Moving the paths out hands them to the caller; Start clears whatever is left behind.
    return std::move(Paths);
}

void SyncedPaths::Add(int fd)
{
    const std::lock_guard lock(PathsMutex);
    if (!Recording)
        return;
    char path[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    // readlink does not add a terminating NUL, so n sets the length; when it fails, the /proc link
    // itself is recorded.
    Paths.push_back(n > 0 ? std::string(path, size_t(n)) : link);
}
} // namespace orvento::test

extern "C" int fsync(int fd)
{
    // Resolved once, on the first call.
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
