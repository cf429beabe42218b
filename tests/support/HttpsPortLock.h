#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <stdexcept>
#include <string>
#include <vector>

namespace orvento::test {

// HTTPS is chosen only for the port text "4567", so the stand-in must listen on that very port.
// It does so on the IPv6 loopback, and test processes running in parallel take turns through
// this lock (on Windows a lock of the system's own on a file in the temporary folder).
class HttpsPortLock {
public:
    HttpsPortLock()
    {
#ifdef _WIN32
        wchar_t folder[MAX_PATH + 1];
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
        const std::wstring path = std::wstring(folder, length > 0 && length <= MAX_PATH ? length : 0)
            + L"orvento-test-ipv6-loopback-4567.lock";
        m_file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        OVERLAPPED whole {};
        if (m_file == INVALID_HANDLE_VALUE || !::LockFileEx(m_file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole))
            throw std::runtime_error("cannot take the lock for port 4567");
#else
        m_fd = ::open("/tmp/orvento-test-ipv6-loopback-4567.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX) != 0)
            throw std::runtime_error("cannot take the lock for port 4567");
#endif
    }
    ~HttpsPortLock()
    {
#ifdef _WIN32
        // Closing the file lets go of the lock.
        ::CloseHandle(m_file);
#else
        ::close(m_fd);
#endif
    }
    HttpsPortLock(const HttpsPortLock&) = delete;
    HttpsPortLock& operator=(const HttpsPortLock&) = delete;

    // yazarkasa-sim arguments for HTTPS on [::1]:4567 (its plain listener on a free port there).
    static std::vector<std::string> SimArguments()
    {
        return { "--bind", "::1", "--https-port", "4567" };
    }

private:
#ifdef _WIN32
    HANDLE m_file = INVALID_HANDLE_VALUE;
#else
    int m_fd = -1;
#endif
};

} // namespace orvento::test
