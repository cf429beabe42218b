#pragma once

#include <QString>

#ifdef _WIN32
#include "platform/WindowsApi.h"
#endif

namespace orvento::test {

// The system's own words for the file failures the tests provoke, as each system gives them
// (Windows in the user's language, which is why they are asked for there).
struct SystemTexts {
#ifdef _WIN32
    // A path through a folder that is not there.
    static QString NoSuchFolder()
    {
        return WindowsErrorText(ERROR_PATH_NOT_FOUND);
    }
    // A file that allows no writing (the read-only attribute).
    static QString WriteRefused()
    {
        return WindowsErrorText(ERROR_ACCESS_DENIED);
    }
    // A folder where a file is expected.
    static QString IsAFolder()
    {
        return WindowsErrorText(ERROR_ACCESS_DENIED);
    }
    // A device where a file is expected.
    static QString NotAFile()
    {
        return WindowsErrorText(ERROR_INVALID_PARAMETER);
    }
    static QString DiskFull()
    {
        return WindowsErrorText(ERROR_DISK_FULL);
    }
    // A file where a folder on the path is expected.
    static QString NotAFolder()
    {
        return WindowsErrorText(ERROR_PATH_NOT_FOUND);
    }
#else
    static QString NoSuchFolder()
    {
        return QStringLiteral("No such file or directory");
    }
    // A file whose mode allows no writing.
    static QString WriteRefused()
    {
        return QStringLiteral("Permission denied");
    }
    static QString IsAFolder()
    {
        return QStringLiteral("Is a directory");
    }
    // A pipe or a device where a file is expected.
    static QString NotAFile()
    {
        return QStringLiteral("Invalid argument");
    }
    static QString DiskFull()
    {
        return QStringLiteral("No space left on device");
    }
    static QString NotAFolder()
    {
        return QStringLiteral("Not a directory");
    }
#endif
};

} // namespace orvento::test
