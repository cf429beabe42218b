#pragma once

// What the files about Windows (FooWindows.cpp) share; nothing else includes it.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <string>

namespace orvento {

// The system's own text for an error code, in the user's language, the way the back office's
// operators know it from their programs: without the closing full stop and line end, so that
// a sharing violation reads "The process cannot access the file because it is being used by
// another process".
inline QString WindowsErrorText(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD size
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    QString result = size > 0 ? QString::fromWCharArray(text, static_cast<qsizetype>(size)) : QString();
    LocalFree(text);
    while (!result.isEmpty() && (result.back().isSpace() || result.back() == u'.'))
        result.chop(1);
    return result.isEmpty() ? QStringLiteral("System error %1").arg(error) : result;
}

// A path as the system routines take it, with the system's own separators.
inline std::wstring NativePath(const QString& path)
{
    QString native = QDir::toNativeSeparators(path);
    // Beyond MAX_PATH (248 for a folder) the system takes a path only in its \\?\ form, unless
    // its long-path setting is on: absolute, cleaned, with backslashes.
    if (native.size() < 248 || native.startsWith(QLatin1String("\\\\?\\")))
        return native.toStdWString();
    native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    native = native.startsWith(QLatin1String("\\\\")) ? QStringLiteral("\\\\?\\UNC\\") + native.mid(2)
                                                   : QStringLiteral("\\\\?\\") + native;
    return native.toStdWString();
}

// Closes a handle when the operation that opened it ends, however it ends.
class WinHandle {
public:
    explicit WinHandle(HANDLE handle = INVALID_HANDLE_VALUE)
        : m_handle(handle)
    {
    }
    WinHandle(const WinHandle&) = delete;
    WinHandle& operator=(const WinHandle&) = delete;
    ~WinHandle() { Close(); }
    HANDLE Get() const { return m_handle; }
    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    void Reset(HANDLE handle)
    {
        Close();
        m_handle = handle;
    }
    void Close()
    {
        if (Valid())
            CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_handle;
};

} // namespace orvento
