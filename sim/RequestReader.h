#pragma once

#include <boost/beast/http/basic_parser.hpp>

#include <string>
#include <utility>
#include <vector>

namespace orvento::sim {

// An HTTP request parser that keeps the header lines exactly in arrival order, names with their
// case. Beast's own message groups repeated names together, which would hide the order a client
// really sent.
class RequestReader : public boost::beast::http::basic_parser<true> {
public:
    std::string Method;
    std::string Target;
    int Version = 11;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;

    // The first header of that name, in any letter case; empty when absent.
    std::string Header(std::string_view name) const;

private:
    using error_code = boost::beast::error_code;
    using string_view = boost::beast::string_view;

    void on_request_impl(
        boost::beast::http::verb, string_view method, string_view target, int version, error_code&) override;
    void on_response_impl(int, string_view, int, error_code&) override { }
    void on_field_impl(boost::beast::http::field, string_view name, string_view value, error_code&) override;
    void on_header_impl(error_code&) override { }
    void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) override;
    std::size_t on_body_impl(string_view body, error_code&) override;
    void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override { }
    std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code&) override;
    void on_finish_impl(error_code&) override { }
};

} // namespace orvento::sim
