/*
 * Converts reply bodies from UTF-8 into the charset named in a Content-Type and cleans arbitrary
 * bytes into valid UTF-8. CharsetOf pulls the charset name out of a header value. FindEncoding
 * maps that name to an Encoding. ConvertFromUtf8 then decodes the input one code point at a time
 * with NextCodePoint and re-encodes each one with Put. SanitizeUtf8 uses the same decoder only to
 * check the bytes. The single-byte tables are built at compile time and never change, so every
 * call shares them.
 */
#include "Charset.h"

#include <array>
#include <optional>
#include <stdexcept>

namespace orvento::sim {

namespace {

// Folds only the ASCII letters A to Z; any other byte, including bytes of 0x80 and above, passes
// through unchanged.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Strips only spaces and tabs from both ends; other whitespace stays part of the text.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The charsets a scenario can have a reply written in: those the bridge is known to read. A
// single-byte charset is ASCII below 0x80 and its table above (0: the byte stands for nothing).
enum class Form { Bytes, Utf16Le, Utf16Be, Utf32Le, Utf32Be };
using HighHalf = std::array<char16_t, 128>;

// One supported charset: how code points are laid out, and for single-byte charsets which table
// covers bytes 0x80 to 0xFF.
struct Encoding {
    Form Kind;
    const HighHalf* High = nullptr; // Form::Bytes only; null: ASCII
    bool Bom = false; // UTF-16 and UTF-32 without a byte order named: little endian after a byte order mark
};

// Identity table: byte 0x80 + i stands for U+0080 + i, so byte 0xE9 decodes as U+00E9.
constexpr HighHalf Latin1High()
{
    HighHalf high {};
    for (size_t i = 0; i < high.size(); ++i)
        high[i] = static_cast<char16_t>(0x80 + i);
    return high;
}

// ISO-8859-9 is Latin-1 with the Turkish letters Ğ İ Ş ğ ı ş in place of Ð Ý Þ ð ý þ.
constexpr HighHalf Latin5High()
{
    HighHalf high = Latin1High();
    high[0xD0 - 0x80] = 0x011E;
    high[0xDD - 0x80] = 0x0130;
    high[0xDE - 0x80] = 0x015E;
    high[0xF0 - 0x80] = 0x011F;
    high[0xFD - 0x80] = 0x0131;
    high[0xFE - 0x80] = 0x015F;
    return high;
}

// windows-1254: ISO-8859-9 from 0xA0 on, typographic marks from 0x80 to 0x9F with five bytes unused.
constexpr HighHalf Windows1254High()
{
    // Starts from the ISO-8859-9 table and overwrites only the first 32 entries; a zero written
    // here marks a byte that Put never produces.
    HighHalf high = Latin5High();
    constexpr char16_t Marks[32] = { 0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0, 0, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161,
        0x203A, 0x0153, 0, 0, 0x0178 };
    for (size_t i = 0; i < 32; ++i)
        high[i] = Marks[i];
    return high;
}

// Built once at compile time; the Encoding objects below point at these arrays, so they must
// outlive every lookup.
constexpr HighHalf Latin1 = Latin1High();
constexpr HighHalf Latin5 = Latin5High();
constexpr HighHalf Windows1254 = Windows1254High();

// The names each charset goes by in a Content-Type, in any letter case.
const Encoding* FindEncoding(std::string_view charset)
{
    static const Encoding Ascii { Form::Bytes };
    static const Encoding Iso88591 { Form::Bytes, &Latin1 };
    static const Encoding Iso88599 { Form::Bytes, &Latin5 };
    static const Encoding Cp1254 { Form::Bytes, &Windows1254 };
    static const Encoding Utf16 { Form::Utf16Le, nullptr, true };
    static const Encoding Utf16Le { Form::Utf16Le };
    static const Encoding Utf16Be { Form::Utf16Be };
    static const Encoding Utf32 { Form::Utf32Le, nullptr, true };
    static const Encoding Utf32Le { Form::Utf32Le };
    static const Encoding Utf32Be { Form::Utf32Be };
    static const std::pair<std::string_view, const Encoding*> Names[] = {
        { "ISO-8859-9", &Iso88599 },
        { "ISO8859-9", &Iso88599 },
        { "ISO88599", &Iso88599 },
        { "ISO_8859-9", &Iso88599 },
        { "ISO_8859-9:1989", &Iso88599 },
        { "8859_9", &Iso88599 },
        { "LATIN5", &Iso88599 },
        { "L5", &Iso88599 },
        { "ISO-IR-148", &Iso88599 },
        { "CSISOLATIN5", &Iso88599 },
        { "WINDOWS-1254", &Cp1254 },
        { "CP1254", &Cp1254 },
        { "MS-TURK", &Cp1254 },
        { "ISO-8859-1", &Iso88591 },
        { "ISO8859-1", &Iso88591 },
        { "ISO88591", &Iso88591 },
        { "ISO_8859-1", &Iso88591 },
        { "ISO_8859-1:1987", &Iso88591 },
        { "8859_1", &Iso88591 },
        { "LATIN1", &Iso88591 },
        { "L1", &Iso88591 },
        { "ISO-IR-100", &Iso88591 },
        { "CP819", &Iso88591 },
        { "IBM819", &Iso88591 },
        { "CSISOLATIN1", &Iso88591 },
        { "US-ASCII", &Ascii },
        { "ASCII", &Ascii },
        { "US", &Ascii },
        { "ANSI_X3.4-1968", &Ascii },
        { "ISO646-US", &Ascii },
        { "ISO-IR-6", &Ascii },
        { "CP367", &Ascii },
        { "IBM367", &Ascii },
        { "CSASCII", &Ascii },
        { "UTF-16", &Utf16 },
        { "UTF16", &Utf16 },
        { "UTF-16LE", &Utf16Le },
        { "UTF16LE", &Utf16Le },
        { "UTF-16BE", &Utf16Be },
        { "UTF16BE", &Utf16Be },
        { "UTF-32", &Utf32 },
        { "UTF32", &Utf32 },
        { "UTF-32LE", &Utf32Le },
        { "UTF32LE", &Utf32Le },
        { "UTF-32BE", &Utf32Be },
        { "UTF32BE", &Utf32Be },
    };
    // Linear search that compares lengths first, then each character case-folded, so "latin5" and
    // "Latin5" both match but "LATIN 5" does not; an unknown name yields null.
    for (const auto& [name, encoding] : Names) {
        if (name.size() != charset.size())
            continue;
        bool same = true;
        for (size_t i = 0; same && i < name.size(); ++i)
            same = Lower(name[i]) == Lower(charset[i]);
        if (same)
            return encoding;
    }
    return nullptr;
}

// The code point of the UTF-8 sequence at `at`, which moves past it; none when the bytes there
// are not UTF-8 (overlong forms, surrogates, past U+10FFFF, cut short).
std::optional<char32_t> NextCodePoint(std::string_view bytes, size_t& at)
{
    // The caller must pass at < bytes.size(); at moves only when a valid sequence is returned.
    const auto b0 = static_cast<unsigned char>(bytes[at]);
    size_t length = 0;
    char32_t min = 0;
    char32_t code = 0;
    if (b0 < 0x80) {
        ++at;
        return b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        min = 0x80;
        code = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        min = 0x800;
        code = b0 & 0x0Fu;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        min = 0x10000;
        code = b0 & 0x07u;
    } else {
        return std::nullopt;
    }
    if (at + length > bytes.size())
        return std::nullopt;
    for (size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(bytes[at + k]);
        if ((b & 0xC0u) != 0x80u)
            return std::nullopt;
        // Worked example: E2 82 AC starts with code 2, becomes 0x82, then 0x20AC, which passes the
        // 0x800 minimum below.
        code = (code << 6) | (b & 0x3Fu);
    }
    // The minimum catches overlong three- and four-byte forms that the lead-byte ranges let
    // through, such as E0 80 80.
    if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return std::nullopt;
    at += length;
    return code;
}

// Writes the low `bytes` bytes of unit, least significant first unless bigEndian; 0x20AC with two
// bytes gives AC 20 little endian or 20 AC big endian.
void PutUnit(std::string& out, char32_t unit, int bytes, bool bigEndian)
{
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        out += static_cast<char>((unit >> shift) & 0xFFu);
    }
}

// Appends the code point in the encoding; false when the encoding has no place for it.
bool Put(std::string& out, const Encoding& encoding, char32_t code)
{
    switch (encoding.Kind) {
    case Form::Bytes:
        if (code < 0x80) {
            out += static_cast<char>(code);
            return true;
        }
        // Searches the table from the bottom, skipping zero entries; the first byte whose entry
        // equals code is used, and plain ASCII (High null) accepts nothing above 0x7F.
        if (encoding.High)
            for (size_t i = 0; i < encoding.High->size(); ++i)
                if ((*encoding.High)[i] != 0 && (*encoding.High)[i] == code) {
                    out += static_cast<char>(0x80 + i);
                    return true;
                }
        return false;
    case Form::Utf16Le:
    case Form::Utf16Be: {
        const bool big = encoding.Kind == Form::Utf16Be;
        if (code < 0x10000) {
            PutUnit(out, code, 2, big);
        } else {
            // Surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving high unit 0xD83D and low
            // unit 0xDE00.
            PutUnit(out, 0xD800 + ((code - 0x10000) >> 10), 2, big);
            PutUnit(out, 0xDC00 + ((code - 0x10000) & 0x3FF), 2, big);
        }
        return true;
    }
    case Form::Utf32Le:
    case Form::Utf32Be:
        // Every code point from NextCodePoint fits in one 32-bit unit.
        PutUnit(out, code, 4, encoding.Kind == Form::Utf32Be);
        return true;
    }
    // Reached only for a Kind outside the enumerators handled above.
    return false;
}

} // namespace

std::string CharsetOf(std::string_view contentType)
{
    // Each pass looks at the text between one ';' and the next; the first parameter whose name
    // case-folds to "charset" wins, and parameters without '=' are skipped.
    size_t pos = contentType.find(';');
    while (pos != std::string_view::npos) {
        std::string_view rest = contentType.substr(pos + 1);
        const size_t next = rest.find(';');
        std::string_view param = Trim(rest.substr(0, next));
        const size_t eq = param.find('=');
        if (eq != std::string_view::npos) {
            std::string name;
            for (char c : Trim(param.substr(0, eq)))
                name += Lower(c);
            if (name == "charset") {
                std::string_view value = Trim(param.substr(eq + 1));
                // Surrounding double quotes are removed, so charset="UTF-8" yields UTF-8; a lone
                // quote is kept as part of the value.
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr(1, value.size() - 2);
                return std::string(value);
            }
        }
        // next counts from just after the current ';', so the absolute position of the following
        // ';' is pos + 1 + next.
        pos = next == std::string_view::npos ? next : pos + 1 + next;
    }
    return {};
}

bool IsUtf8Name(std::string_view charset)
{
    std::string name;
    // Every '-' and '_' is dropped wherever it appears, so "UTF_8" and "utf-8" both fold to
    // "utf8".
    for (char c : charset)
        if (c != '-' && c != '_')
            name += Lower(c);
    return name == "utf8";
}

std::string ConvertFromUtf8(const std::string& charset, const std::string& utf8)
{
    const Encoding* encoding = FindEncoding(charset);
    if (!encoding)
        throw std::runtime_error("unknown charset \"" + charset + "\"");
    std::string out;
    // The reservation is only a size hint: single-byte output is at most the input length, wider
    // forms usually take more and grow as needed.
    out.reserve(utf8.size() * (encoding->Kind == Form::Bytes ? 1 : 2));
    // Only the plain "UTF-16" and "UTF-32" names carry Bom; empty input yields empty output with
    // no byte order mark.
    if (encoding->Bom && !utf8.empty())
        Put(out, *encoding, 0xFEFF);
    size_t at = 0;
    while (at < utf8.size()) {
        const auto code = NextCodePoint(utf8, at);
        // Invalid UTF-8 and a code point the charset cannot hold both throw, so no partial output
        // is ever returned.
        if (!code || !Put(out, *encoding, *code))
            throw std::runtime_error("the body cannot be written in " + charset);
    }
    return out;
}

std::string SanitizeUtf8(std::string_view bytes)
{
    static constexpr char Replacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t start = at;
        // A valid sequence is copied as its original bytes; nothing is re-encoded.
        if (NextCodePoint(bytes, at)) {
            out.append(bytes.substr(start, at - start));
        } else {
            // Each failing position gives one replacement and the scan moves on one byte, so a
            // truncated E2 82 at the end becomes two U+FFFD.
            out += Replacement;
            ++at;
        }
    }
    return out;
}

} // namespace orvento::sim
