/*
 * Checks that DecodeReplyText picks its text codec from the charset parameter of the reply's
 * Content-Type. Charset names match regardless of case, quoting, spaces or other parameters before
 * them, and aliases name the same codec.
 */
#include "device/ReplyText.h"

#include <gtest/gtest.h>

using namespace orvento;

namespace {

TEST(ReplyTextTest, DecodesByTheCharsetOfTheContentType)
{
    const struct {
        const char* ContentType;
        QByteArray Bytes;
        QString Text;
    } cases[] = {
        { "", "Ka\xC4\x9F\xC4\xB1t", QStringLiteral("Kağıt") },
        { "application/json", "Ka\xC4\x9F\xC4\xB1t", QStringLiteral("Kağıt") },
        { "application/json; charset=utf-8", "Ka\xC4\x9F\xC4\xB1t", QStringLiteral("Kağıt") },
        { "application/json; charset=ISO-8859-9", "Ka\xF0\xFDt \xDE\xDD\xD0", QStringLiteral("Kağıt ŞİĞ") },
        { "text/plain;CHARSET=\"iso-8859-9\"", "\xFE", QStringLiteral("ş") },
        { "application/json; boundary=x; Charset = windows-1254", "\x80\xF0", QStringLiteral("€ğ") },
        { "application/json; charset=cp1254", "\x9F\x81\xDD\xFD", QStringLiteral("Ÿ\uFFFDİı") },
        { "application/json; charset=latin5", "a\xD0\xE7", QStringLiteral("aĞç") },
        { "application/json; charset=ISO-8859-1", "\xE9", QStringLiteral("é") },
        // A charset nobody knows: the device's replies are UTF-8.
        { "application/json; charset=x-no-such-charset", "\xC4\x9F", QStringLiteral("ğ") },
        { "application/json; charset=", "\xC4\x9F", QStringLiteral("ğ") },
    };
    // A missing, empty or unknown charset falls back to UTF-8, as the first and last cases show.
    for (const auto& c : cases)
        EXPECT_EQ(DecodeReplyText(c.Bytes, c.ContentType), c.Text) << c.ContentType;
}

} // namespace
