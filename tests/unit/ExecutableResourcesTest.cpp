// What Windows reads from the executable itself: its version information, its manifest and its icon.

#include <gtest/gtest.h>

#ifdef ORVENTO_CONNECTION_PATH
#include "platform/WindowsApi.h"

#include <QString>

#include <vector>
#endif

namespace orvento {
namespace {

// Reads the built executable named by ORVENTO_CONNECTION_PATH and checks its version block, its
// manifest and its icon resource; other builds skip the test.
TEST(ExecutableResourcesTest, VersionManifestAndIconAreInTheExecutable)
{
#ifndef ORVENTO_CONNECTION_PATH
    GTEST_SKIP() << "resources are Windows'; the Windows build reads them";
#else
    const std::wstring path = QStringLiteral(ORVENTO_CONNECTION_PATH).toStdWString();
    DWORD ignored = 0;
    // The size comes first, because GetFileVersionInfoW needs a buffer of exactly that length.
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD(1u << 16 | 2u));
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD(1u << 16));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    // Looks up a string value under the 041F04B0 table of StringFileInfo; a value that is absent
    // or null yields an empty QString, so the comparison fails plainly.
    const auto text = [&](const wchar_t* name) {
        wchar_t* value = nullptr;
        UINT chars = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\041F04B0\\") + name;
        if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &chars) || !value)
            return QString();
        return QString::fromWCharArray(value);
    };
    EXPECT_EQ(text(L"FileVersion"), QStringLiteral("1.02.01"));
    EXPECT_EQ(text(L"ProductVersion"), QStringLiteral("1.02.01"));
    EXPECT_EQ(text(L"ProductName"), QStringLiteral("Orvento Connection"));
    EXPECT_EQ(text(L"OriginalFilename"), QStringLiteral("orvento-connection.exe"));

    // The file is loaded only as data and as an image resource, so its resources can be read
    // without running its code.
    const HMODULE module
        = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    const HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(manifest, nullptr);
    // The manifest bytes are decoded with the length that SizeofResource reports, rather than up
    // to a terminator.
    const QString xml = QString::fromUtf8(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
        qsizetype(SizeofResource(module, manifest)));
    EXPECT_TRUE(xml.contains(QStringLiteral("<longPathAware")));
    EXPECT_TRUE(xml.contains(QStringLiteral("Microsoft.Windows.Common-Controls")));
    // The INI routines keep reading birim.ini and odeme.ini in the ANSI code page.
    EXPECT_FALSE(xml.contains(QStringLiteral("<activeCodePage")));
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)), nullptr) << "the icon";
    FreeLibrary(module);
#endif
}

} // namespace
} // namespace orvento
