#include "Charset.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace orvento::sim {

namespace {

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string CharsetOf(std::string_view contentType)
{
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
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr(1, value.size() - 2);
                return std::string(value);
            }
        }
        pos = next == std::string_view::npos ? next : pos + 1 + next;
    }
    return {};
}

bool IsUtf8Name(std::string_view charset)
{
    std::string name;
    for (char c : charset)
        if (c != '-' && c != '_')
            name += Lower(c);
    return name == "utf8";
}

std::string ConvertFromUtf8(const std::string& charset, const std::string& utf8)
{
    iconv_t cd = iconv_open(charset.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("unknown charset \"" + charset + "\"");

    std::string out;
    std::string input = utf8;
    char* in = input.data();
    size_t inLeft = input.size();
    char buffer[4096];
    for (;;) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        // A final call with no input flushes any shift state of stateful charsets.
        const size_t rc
            = inLeft ? iconv(cd, &in, &inLeft, &outPtr, &outLeft) : iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        const int err = errno;
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (rc != static_cast<size_t>(-1)) {
            if (inLeft == 0 && outPtr == buffer)
                break;
            continue;
        }
        if (err == E2BIG)
            continue;
        iconv_close(cd);
        throw std::runtime_error("the body cannot be written in " + charset);
    }
    iconv_close(cd);
    return out;
}

std::string SanitizeUtf8(std::string_view bytes)
{
    static constexpr char Replacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        size_t length = 0;
        unsigned min = 0;
        if (b0 < 0x80) {
            out += static_cast<char>(b0);
            ++i;
            continue;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            min = 0x10000;
        }
        bool valid = length != 0 && i + length <= bytes.size();
        unsigned code = length == 2 ? b0 & 0x1Fu : length == 3 ? b0 & 0x0Fu : b0 & 0x07u;
        for (size_t k = 1; valid && k < length; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            valid = (b & 0xC0u) == 0x80u;
            code = (code << 6) | (b & 0x3Fu);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8 either.
        if (valid && (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF))
            valid = false;
        if (valid) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += Replacement;
            ++i;
        }
    }
    return out;
}

} // namespace orvento::sim
