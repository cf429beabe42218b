#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <stdexcept>
#include <string>
#include <vector>

namespace orvento::test {

// HTTPS is chosen only for the port text "4567", so the stand-in must listen on that very port.
// It does so on the IPv6 loopback, and test processes running in parallel take turns through
// this lock: a lock on a file that the Linux tests and the Windows tests under wine on the same
// machine share, since they share the port too. Linux locks the file as wine does (a record
// lock, held by the open file like flock), Windows with LockFileEx.
class HttpsPortLock {
public:
    HttpsPortLock()
    {
#ifdef _WIN32
        m_file = ::CreateFileW(LockPath().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        OVERLAPPED firstByte {};
        if (m_file == INVALID_HANDLE_VALUE || !::LockFileEx(m_file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &firstByte))
            throw std::runtime_error("cannot take the lock for port 4567");
#else
        m_fd = ::open(LinuxPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        struct flock whole { };
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        int rc = -1;
        while (m_fd >= 0 && (rc = ::fcntl(m_fd, F_OFD_SETLKW, &whole)) != 0 && errno == EINTR) { }
        if (rc != 0)
            throw std::runtime_error("cannot take the lock for port 4567");
#endif
    }
    ~HttpsPortLock()
    {
        // Closing the file lets go of the lock.
#ifdef _WIN32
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
    static constexpr const char* LinuxPath = "/tmp/orvento-test-ipv6-loopback-4567.lock";

#ifdef _WIN32
    // Under wine the Linux file itself; on Windows proper one in the temporary folder.
    static std::wstring LockPath()
    {
        using DosFileName = wchar_t*(__cdecl*)(const char*);
        const auto wineDosFileName = reinterpret_cast<DosFileName>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
        if (wineDosFileName) {
            if (wchar_t* path = wineDosFileName(LinuxPath)) {
                std::wstring result(path);
                ::HeapFree(::GetProcessHeap(), 0, path);
                return result;
            }
        }
        wchar_t folder[MAX_PATH + 1];
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
        return std::wstring(folder, length > 0 && length <= MAX_PATH ? length : 0)
            + L"orvento-test-ipv6-loopback-4567.lock";
    }

    HANDLE m_file = INVALID_HANDLE_VALUE;
#else
    int m_fd = -1;
#endif
};

} // namespace orvento::test
