/*
 * Checks that RegionalSettings takes the decimal, thousands and time separators from a QLocale. On
 * Windows it also checks that RegionalSettings rereads the current user's values on each call, and
 * that RegionalSettingsChange calls back on the system's regional-settings announcement only while
 * it exists. The Windows-only tests change the user's own settings and restore them on exit.
 */
#include "platform/RegionalSettings.h"
#include "platform/RegionalSettingsChange.h"

#include "support/Printing.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QLocale>

#ifdef _WIN32
#include "platform/WindowsApi.h"

#include <array>
#endif

namespace orvento {
namespace {

TEST(RegionalSettingsTest, SeparatorsComeFromTheLocale)
{
    struct Case {
        const char* locale;
        char16_t decimal;
        char16_t thousands;
        char16_t time;
    };
    // The time separator is read from the locale's time format, as the notes beside each case
    // show.
    const Case cases[] = {
        { "tr_TR", u',', u'.', u':' },
        { "en_US", u'.', u',', u':' }, // "h:mm AP"
        { "ko_KR", u'.', u',', u':' }, // "AP h:mm": letters before the hours are no separator
        { "da_DK", u',', u'.', u'.' }, // "HH.mm"
        { "fi_FI", u',', u'\u00A0', u'.' }, // "H.mm"
        { "de_CH", u'.', u'\u2019', u':' },
    };
    for (const Case& c : cases) {
        const RegionalSettings settings = RegionalSettings::FromLocale(QLocale(QLatin1String(c.locale)));
        EXPECT_EQ(settings, (RegionalSettings { QChar(c.decimal), QChar(c.thousands), QChar(c.time) })) << c.locale;
    }
}

// The user changes the separators in the regional settings while the program runs: the next
// read has them. Windows keeps them per user; Qt's system locale keeps what it met at start.
TEST(RegionalSettingsTest, FromTheSystemAreTheUsersOwnAsTheyAreNow)
{
#ifndef _WIN32
    GTEST_SKIP() << "here the locale is the process's own, from its environment, fixed at start";
#else
    // Saved first with 16-character buffers, so the user's own separators can be put back.
    const std::array<LCTYPE, 3> types { LOCALE_SDECIMAL, LOCALE_STHOUSAND, LOCALE_STIME };
    std::array<std::array<wchar_t, 16>, 3> saved {};
    for (size_t i = 0; i < types.size(); ++i)
        ASSERT_GT(GetLocaleInfoW(LOCALE_USER_DEFAULT, types[i], saved[i].data(), 16), 0);
    // Its destructor restores the saved values even when an ASSERT returns from the test early.
    struct Restore {
        const std::array<LCTYPE, 3>& types;
        const std::array<std::array<wchar_t, 16>, 3>& saved;
        ~Restore()
        {
            for (size_t i = 0; i < types.size(); ++i)
                SetLocaleInfoW(LOCALE_USER_DEFAULT, types[i], saved[i].data());
        }
    } restore { types, saved };

    // Arbitrary characters, not only the presets, prove FromSystem returns what is set rather than
    // choosing a known locale.
    const struct {
        const wchar_t* decimal;
        const wchar_t* thousands;
        const wchar_t* time;
        RegionalSettings expected;
    } cases[] = {
        { L",", L".", L":", RegionalSettings::Turkish() },
        { L".", L",", L":", RegionalSettings::English() },
        { L"#", L"_", L".", { u'#', u'_', u'.' } },
        { L"·", L"\u00A0", L"-", { u'·', QChar(0x00A0), u'-' } },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, c.decimal));
        ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, c.thousands));
        ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, c.time));
        // Read straight after setting, with no restart, so a value held since start would fail
        // here.
        EXPECT_EQ(RegionalSettings::FromSystem(), c.expected) << QString::fromWCharArray(c.decimal).toStdString();
    }
#endif
}

// Windows announces new regional settings to every window; the program hears it through the
// application, whichever window it is sent to, and hears nothing else as such.
TEST(RegionalSettingsTest, TheSystemsAnnouncementCallsBackWhileListenedFor)
{
#ifndef _WIN32
    GTEST_SKIP() << "the system here announces no change of regional settings to a running program";
#else
    int argc = 1;
    char name[] = "RegionalSettingsTest";
    char* argv[] = { name, nullptr };
    // The native filter below goes through the event dispatcher, which the application provides.
    QCoreApplication app(argc, argv);
    // Builds a bare message and runs it through the dispatcher's native event filters, as a
    // delivered message would be. A true result means a filter swallowed it.
    auto announce = [](UINT message, const wchar_t* area) {
        MSG msg {};
        msg.message = message;
        msg.lParam = reinterpret_cast<LPARAM>(area);
        qintptr result = 0;
        return QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &msg, &result);
    };
    int calls = 0;
    {
        // Listens only within this block.
        const RegionalSettingsChange change([&] { ++calls; });
        const struct {
            const char* what;
            UINT message;
            const wchar_t* area;
            int calls;
        } cases[] = {
            { "regional settings", WM_SETTINGCHANGE, L"intl", 1 },
            { "colours", WM_SETTINGCHANGE, L"ImmersiveColorSet", 0 },
            { "a setting without a name", WM_SETTINGCHANGE, nullptr, 0 },
            { "another message", WM_TIMECHANGE, L"intl", 0 },
        };
        for (const auto& c : cases) {
            calls = 0;
            // The filter must return false so the message still reaches the window.
            EXPECT_FALSE(announce(c.message, c.area)) << c.what << ": the window must see it too";
            EXPECT_EQ(calls, c.calls) << c.what;
        }
    }
    calls = 0;
    // The same announcement after the listener is destroyed must not call back.
    announce(WM_SETTINGCHANGE, L"intl");
    EXPECT_EQ(calls, 0) << "no longer listened for";
#endif
}

} // namespace
} // namespace orvento
