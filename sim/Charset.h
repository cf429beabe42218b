#pragma once

#include <string>
#include <string_view>

namespace orvento::sim {

// The charset parameter of a Content-Type value, e.g. "ISO-8859-9" of
// "application/json; charset=ISO-8859-9"; empty when none is named.
std::string CharsetOf(std::string_view contentType);

// True for the names under which UTF-8 goes ("utf-8", "UTF8", ...).
bool IsUtf8Name(std::string_view charset);

// Converts UTF-8 text into the named charset: ISO-8859-9, windows-1254, ISO-8859-1, US-ASCII, UTF-16
// and UTF-32 (either byte order; without one named, little endian after a byte order mark), under
// their usual names in any letter case. Throws std::runtime_error when the charset is unknown or the
// text cannot be written in it.
std::string ConvertFromUtf8(const std::string& charset, const std::string& utf8);

// The bytes read as UTF-8, with every byte that is not part of a valid sequence replaced by U+FFFD,
// so that any body can go into the journal as JSON text.
std::string SanitizeUtf8(std::string_view bytes);

} // namespace orvento::sim
