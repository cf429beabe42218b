// The stand-in writes a scenario's reply in the charset its Content-Type names, the same bytes on
// Linux and on Windows.

#include "device/ReplyText.h"
#include "sim/Charset.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <iconv.h>
#endif

#include <QString>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>

using namespace orvento;

namespace {

// The converted bytes, or the error text.
std::string Converted(const std::string& charset, const std::string& utf8)
{
    // Any std::runtime_error from the conversion becomes its message with an "error: " prefix.
    // That lets refusals sit in the same table as the byte results and be compared as plain
    // strings.
    try {
        return sim::ConvertFromUtf8(charset, utf8);
    } catch (const std::runtime_error& e) {
        return std::string("error: ") + e.what();
    }
}

// Each row gives a charset name as a Content-Type might spell it, a UTF-8 body, and either the
// exact expected bytes or the expected error text. Rows with embedded NULs build std::string with
// an explicit length, so the NUL bytes count.
TEST(SimCharsetTest, WritesTheBodyInTheNamedCharset)
{
    const struct {
        const char* Charset;
        std::string Utf8;
        std::string Expected;
    } cases[] = {
        { "ISO-8859-9", "Kağıt bitti ŞİĞ çö", "Ka\xF0\xFDt bitti \xDE\xDD\xD0 \xE7\xF6" },
        { "latin5", "ş", "\xFE" },
        { "iso_8859-9:1989", "İ", "\xDD" },
        { "windows-1254", "€ğ", "\x80\xF0" },
        { "CP1254", "Ÿ‰ı", "\x9F\x89\xFD" },
        { "ISO-8859-1", "é Ð", "\xE9 \xD0" },
        { "us-ascii", "{\"a\":1}", "{\"a\":1}" },
        { "UTF-16", "Aş",
            std::string("\xFF\xFE"
                        "A\0\x5F\x01",
                6) },
        { "UTF-16", "", "" },
        { "UTF-16LE", "A😀", std::string("A\0\x3D\xD8\x00\xDE", 6) },
        { "utf-16be", "A😀", std::string("\0A\xD8\x3D\xDE\x00", 6) },
        { "UTF-32", "A", std::string("\xFF\xFE\0\0A\0\0\0", 8) },
        { "UTF-32BE", "😀", std::string("\0\x01\xF6\x00", 4) },
        { "ISO-8859-9", std::string("a\0b", 3), std::string("a\0b", 3) },
        // What the charset has no byte for.
        { "ISO-8859-9", "Ð", "error: the body cannot be written in ISO-8859-9" },
        { "ISO-8859-9", "€", "error: the body cannot be written in ISO-8859-9" },
        { "ISO-8859-1", "ş", "error: the body cannot be written in ISO-8859-1" },
        { "windows-1254", "\xC2\x81", "error: the body cannot be written in windows-1254" },
        { "US-ASCII", "é", "error: the body cannot be written in US-ASCII" },
        // A body that is not UTF-8 cannot be converted either.
        { "UTF-16", "\xC3\x28", "error: the body cannot be written in UTF-16" },
        { "UTF-32", "\xED\xA0\x80", "error: the body cannot be written in UTF-32" },
        { "ISO-8859-1", "\xF4\x90\x80\x80", "error: the body cannot be written in ISO-8859-1" },
        { "ISO-8859-1", "\xC3", "error: the body cannot be written in ISO-8859-1" },
        { "ISO-8859-1", "\xC0\xA9", "error: the body cannot be written in ISO-8859-1" },
        // Names nobody uses for a charset we have.
        { "latin-5", "a", "error: unknown charset \"latin-5\"" },
        { "no-such-charset", "a", "error: unknown charset \"no-such-charset\"" },
    };
    // The failure message streams the charset and the input, because the row table itself has no
    // names.
    for (const auto& c : cases)
        EXPECT_EQ(Converted(c.Charset, c.Utf8), c.Expected) << c.Charset << " " << c.Utf8;
}

// Every charset the bridge reads: what the stand-in writes in it, the bridge reads back as sent.
TEST(SimCharsetTest, TheBridgeReadsBackWhatItWrites)
{
    // Only the charset and the text are given. The expected bytes are whatever ConvertFromUtf8
    // produces, so this checks that encoding and DecodeReplyText agree, not which bytes they use.
    const struct {
        const char* Charset;
        const char* Text;
    } cases[] = {
        { "ISO-8859-9", "Kağıt bitti: ŞİĞ şığ ÇÖÜ çöü" },
        { "windows-1254", "Kağıt bitti: ŞİĞ şığ € „…‰ Ÿ" },
        { "ISO-8859-1", "Café ÀÿÐ" },
        { "UTF-16LE", "Kağıt 😀" },
        { "UTF-16BE", "Kağıt 😀" },
        { "UTF-32LE", "Kağıt 😀" },
        { "UTF-32BE", "Kağıt 😀" },
    };
    for (const auto& c : cases) {
        // This call is not wrapped, so a refusal here throws out of the test and fails it.
        const std::string bytes = sim::ConvertFromUtf8(c.Charset, c.Text);
        // DecodeReplyText gets the charset the way a reply carries it, as a parameter of an
        // application/json Content-Type.
        EXPECT_EQ(
            DecodeReplyText(QByteArray::fromStdString(bytes), std::string("application/json; charset=") + c.Charset),
            QString::fromUtf8(c.Text))
            << c.Charset;
    }
}

#ifdef __linux__
// Until the stand-in ran on Windows too, glibc's iconv converted the bodies; every charset and name
// the stand-in knows must still give the very bytes iconv gave, or refuse where iconv refused.
class Iconv {
public:
    // iconv_open takes the target charset first and the source second. On an unknown name it
    // returns (iconv_t)-1, which Known checks.
    explicit Iconv(const std::string& charset)
        : m_cd(iconv_open(charset.c_str(), "UTF-8"))
    {
    }
    ~Iconv()
    {
        // Only a descriptor iconv_open actually opened is closed.
        if (Known())
            iconv_close(m_cd);
    }
    // Copying is deleted because two copies would close the same descriptor twice.
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool Known() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // The input is taken by value because iconv needs a non-const char* into it.
    std::optional<std::string> Convert(std::string input)
    {
        // Resets the descriptor to its initial conversion state, so one call's leftover state
        // cannot change the next call's bytes.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        char* in = input.data();
        size_t inLeft = input.size();
        char buffer[4096];
        for (;;) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            // While input remains, this converts. Once it is used up, a call with null input
            // flushes whatever the converter still holds into the buffer.
            const size_t rc = inLeft ? iconv(m_cd, &in, &inLeft, &outPtr, &outLeft)
                                     : iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft);
            // errno is saved at once, before the append can touch it.
            const int err = errno;
            out.append(buffer, static_cast<size_t>(outPtr - buffer));
            if (rc != static_cast<size_t>(-1)) {
                // Success with no input left and nothing flushed means the conversion is complete.
                // A success that did write something goes round once more to flush.
                if (inLeft == 0 && outPtr == buffer)
                    return out;
                continue;
            }
            // E2BIG only means the 4096-byte buffer filled; its bytes are already appended, so the
            // loop carries on. Any other error is a refusal, given as nullopt.
            if (err != E2BIG)
                return std::nullopt;
        }
    }

private:
    iconv_t m_cd;
};

// Builds the UTF-8 bytes of one code point by hand, so the input does not depend on any converter.
// For example, U+015F is below 0x800, giving 0xC0|(0x15F>>6) = 0xC5 and 0x80|(0x15F&0x3F) = 0x9F.
std::string Utf8(char32_t code)
{
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// Maps a thrown std::runtime_error to nullopt, so a refusal by ours compares equal to a refusal by
// Iconv::Convert.
std::optional<std::string> Ours(const std::string& charset, const std::string& utf8)
{
    try {
        return sim::ConvertFromUtf8(charset, utf8);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

TEST(SimCharsetTest, GivesTheBytesIconvGaveForEveryCharacter)
{
    for (const char* charset : { "ISO-8859-9", "WINDOWS-1254", "ISO-8859-1", "US-ASCII", "UTF-16", "UTF-16LE",
             "UTF-16BE", "UTF-32", "UTF-32LE", "UTF-32BE" }) {
        SCOPED_TRACE(charset);
        Iconv reference(charset);
        // glibc must know each name, or there is nothing to compare against.
        ASSERT_TRUE(reference.Known());
        // After five mismatches in one charset the loop stops, which keeps the failure output
        // short.
        int differences = 0;
        // The whole Basic Multilingual Plane and the start of the next, then a sample of the rest.
        for (char32_t code = 0; code <= 0x10FFFF && differences < 5; code += code < 0x10400 ? 1 : 0x3F1) {
            // Surrogate code points are skipped; Utf8 would turn them into sequences that are not
            // valid UTF-8.
            if (code >= 0xD800 && code <= 0xDFFF)
                continue;
            const std::string utf8 = Utf8(code);
            const auto expected = reference.Convert(utf8);
            const auto actual = Ours(charset, utf8);
            // Two nullopt values compare equal, so matching refusals count as agreement.
            if (actual != expected) {
                ++differences;
                ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(code) << ": iconv "
                              << (expected ? ::testing::PrintToString(*expected) : "refused") << ", ours "
                              << (actual ? ::testing::PrintToString(*actual) : "refused");
            }
        }
        // After 0x10400 the step is 0x3F1, and (0x10FFFF − 0x10400) is not a multiple of it, so
        // the loop never lands on the last code point. It is checked here on its own.
        EXPECT_EQ(Ours(charset, Utf8(0x10FFFF)), reference.Convert(Utf8(0x10FFFF)));
    }
}

TEST(SimCharsetTest, GivesTheBytesIconvGaveForEveryNameAndText)
{
    const char* names[] = { "ISO-8859-9", "ISO8859-9", "ISO88599", "ISO_8859-9", "ISO_8859-9:1989", "8859_9", "LATIN5",
        "L5", "ISO-IR-148", "CSISOLATIN5", "WINDOWS-1254", "CP1254", "MS-TURK", "ISO-8859-1", "ISO8859-1", "ISO88591",
        "ISO_8859-1", "ISO_8859-1:1987", "8859_1", "LATIN1", "L1", "ISO-IR-100", "CP819", "IBM819", "CSISOLATIN1",
        "US-ASCII", "ASCII", "US", "ANSI_X3.4-1968", "ISO646-US", "ISO-IR-6", "CP367", "IBM367", "CSASCII", "UTF-16",
        "UTF16", "UTF-16LE", "UTF16LE", "UTF-16BE", "UTF16BE", "UTF-32", "UTF32", "UTF-32LE", "UTF32LE", "UTF-32BE",
        "UTF32BE", "utf-16", "Latin5", "windows-1254" };
    // The texts include an empty body, an embedded NUL (length 10), a byte that cannot start
    // UTF-8, and a cut-off three-byte sequence. Refusals are therefore compared as well as
    // successes.
    const std::string texts[] = { "", "{\"Message\":\"Kağıt bitti\"}", "Café", "€ ‰", "plain ASCII", "😀 Ğ",
        std::string("nul\0inside", 10), "\xFF not UTF-8", "cut \xE2\x82" };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Iconv reference(name);
        ASSERT_TRUE(reference.Known());
        for (const std::string& text : texts)
            EXPECT_EQ(Ours(name, text), reference.Convert(text)) << text;
    }
}
#endif

} // namespace
