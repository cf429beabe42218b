/*
 * Fills the parser's public members from Beast's parse callbacks: the start line, each header line
 * as it arrives, and the body, whether it is sent with a length or in chunks.
 */
#include "RequestReader.h"

#include <boost/beast/core/string.hpp>

namespace orvento::sim {

std::string RequestReader::Header(std::string_view name) const
{
    // This is a linear search, case-insensitive, and the first match wins, so a later duplicate is
    // ignored.
    for (const auto& [headerName, value] : Headers)
        if (boost::beast::iequals(headerName, name))
            return value;
    return {};
}

void RequestReader::on_request_impl(
    boost::beast::http::verb, string_view method, string_view target, int version, error_code&)
{
    Method = std::string(method);
    Target = std::string(target);
    Version = version;
}

void RequestReader::on_field_impl(boost::beast::http::field, string_view name, string_view value, error_code&)
{
    Headers.emplace_back(std::string(name), std::string(value));
}

void RequestReader::on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&)
{
    // Space is reserved up front only when the request declares its length.
    if (length)
        Body.reserve(static_cast<size_t>(*length));
}

std::size_t RequestReader::on_body_impl(string_view body, error_code&)
{
    Body.append(body.data(), body.size());
    // Returning the full size tells the parser that every byte was taken.
    return body.size();
}

std::size_t RequestReader::on_chunk_body_impl(std::uint64_t, string_view body, error_code&)
{
    Body.append(body.data(), body.size());
    return body.size();
}

} // namespace orvento::sim
