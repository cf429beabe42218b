#pragma once

#include <QByteArray>
#include <QString>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <QDir>
#include <windows.h>
#else
#include <QFile>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orvento::test {

// Another program with a file open, the way the back office holds a job file while it writes
// or reads it. On Windows it shares reading and writing with others, as most programs do: the
// most lenient holder there is, which must still keep us out where it matters.
class HeldFile {
public:
    enum class Access { Read, Write, ReadWrite };
    static const char* Name(Access access)
    {
        return access == Access::Read ? "reading" : access == Access::Write ? "writing" : "reading and writing";
    }

    HeldFile(const QString& path, Access access)
    {
#ifdef _WIN32
        const DWORD rights = access == Access::Read ? GENERIC_READ
            : access == Access::Write               ? GENERIC_WRITE
                                                    : GENERIC_READ | GENERIC_WRITE;
        m_handle = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), rights,
            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
#else
        const int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY | O_APPEND : O_RDWR;
        m_fd = ::open(QFile::encodeName(path).constData(), flags);
#endif
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile()
    {
        Release();
    }

    bool IsOpen() const
    {
#ifdef _WIN32
        return m_handle != INVALID_HANDLE_VALUE;
#else
        return m_fd >= 0;
#endif
    }

    // Adds `bytes` at the end of the file; true when all of them were written.
    bool Append(const QByteArray& bytes)
    {
#ifdef _WIN32
        DWORD written = 0;
        return SetFilePointer(m_handle, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER
            && WriteFile(m_handle, bytes.constData(), static_cast<DWORD>(bytes.size()), &written, nullptr)
            && written == static_cast<DWORD>(bytes.size());
#else
        return ::write(m_fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
#endif
    }

    void Release()
    {
#ifdef _WIN32
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
#else
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
#endif
    }

private:
#ifdef _WIN32
    HANDLE m_handle = INVALID_HANDLE_VALUE;
#else
    int m_fd = -1;
#endif
};

} // namespace orvento::test
