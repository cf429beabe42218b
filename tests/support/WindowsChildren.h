#pragma once

// What the test support needs to start other programs on Windows.

#include <windows.h>

#include <QString>

#include <mutex>
#include <string>

namespace orvento::test {

// UTF-8 text as the wide text Windows' own routines take.
inline std::wstring Wide(const std::string& utf8)
{
    return QString::fromStdString(utf8).toStdWString();
}

// One argument of a command line, quoted so that the C runtime's parser reads it back as it was.
inline std::wstring QuotedArgument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// Handles a child inherits are inheritable only while it is being started, and only one child
// is started at a time, so that none inherits what was meant for another (a stand-in would not
// see its standard input end while another program held it open).
inline std::mutex& ChildStartLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace orvento::test
