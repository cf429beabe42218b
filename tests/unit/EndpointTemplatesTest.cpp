/*
 * Tests URL building for the device's endpoints. Every Endpoint has a template of scheme, IP and
 * port tokens followed by its own name, and ExpandUrl fills those tokens from an address given as
 * name, port and IP. ExpandUrl picks https only for the exact port text "4567". It inserts raw,
 * untrimmed text in one pass, scheme first, and never searches what it inserted.
 * CheckDeviceAddress returns an operator message for an unusable IP or port, and nothing when both
 * may be used.
 */
#include "device/EndpointTemplates.h"

#include <gtest/gtest.h>

using namespace orvento;

namespace {

TEST(EndpointTemplatesTest, EveryEndpointHasItsTemplate)
{
    const std::pair<Endpoint, const char*> endpoints[] = {
        { Endpoint::Pairing, "Pairing" },
        { Endpoint::CompleteSale, "CompleteSale" },
        { Endpoint::CancelSale, "CancelSale" },
        { Endpoint::QueryReport, "QueryReport" },
        { Endpoint::PerformBatchEod, "PerformBatchEod" },
        { Endpoint::RebootDevice, "RebootDevice" },
        { Endpoint::PaymentMediators, "PaymentMediators" },
    };
    for (const auto& [endpoint, name] : endpoints)
        EXPECT_EQ(EndpointTemplate(endpoint), QString("##HP##://##IPADRES##:##PORT##/") + name) << name;
}

TEST(EndpointTemplatesTest, ExpandUrl)
{
    struct Case {
        const char* name;
        QString urlTemplate;
        QString ip;
        QString port;
        QString url;
    };
    // Most cases expand the CompleteSale template; the others use hand-written templates to probe
    // the order of substitution.
    const QString sale = EndpointTemplate(Endpoint::CompleteSale);
    const Case cases[] = {
        { "port 4567 selects https", sale, "192.168.1.121", "4567", "https://192.168.1.121:4567/CompleteSale" },
        { "other ports select http", sale, "192.168.1.121", "4568", "http://192.168.1.121:4568/CompleteSale" },
        { "leading blank is not 4567", sale, "127.0.0.1", " 4567", "http://127.0.0.1: 4567/CompleteSale" },
        { "leading zero is not 4567", sale, "127.0.0.1", "04567", "http://127.0.0.1:04567/CompleteSale" },
        { "fields used untrimmed", sale, " h ", "80 ", "http:// h :80 /CompleteSale" },
        { "empty fields give empty host and port", sale, "", "", "http://:/CompleteSale" },
        { "every occurrence replaced", "##PORT##-##HP##-##PORT##", "x", "7", "7-http-7" },
        { "tokens are case-sensitive", "##hp##://##IPADRES##", "h", "1", "##hp##://h" },
        { "inserted IP is not searched for the port token", sale, "##PORT##", "4568",
            "http://##PORT##:4568/CompleteSale" },
        { "inserted port is not searched again", "##PORT##", "h", "##HP##", "##HP##" },
        { "a token formed across inserted text is not replaced", "##IPADRES##PORT##", "##", "1", "##PORT##" },
        { "scheme first, so its token wins an overlap", "##HP##PORT##", "h", "1", "httpPORT##" },
    };
    // The address is passed as name, port and IP, and the name AT1 never appears in an expected
    // URL. In the overlap case, ##HP## is replaced first by http and uses up the ## that ##PORT##
    // needed, which leaves httpPORT##.
    for (const auto& c : cases)
        EXPECT_EQ(ExpandUrl(c.urlTemplate, { "AT1", c.port, c.ip }), c.url) << c.name;
}

TEST(EndpointTemplatesTest, AddressCheck)
{
    struct Case {
        QString ip;
        QString port;
        // Empty when the address may be used; otherwise the operator message.
        QString message;
    };
    // Both messages quote the rejected value, which the arg calls below fill into %1 with double
    // quotes around it.
    const QString badIp = "The device IP address %1 is not valid. Enter an IPv4 address, a host name or an IPv6 "
                          "address in square brackets.";
    const QString badPort = "The device port %1 is not valid. Enter a number from 1 to 65535 without leading zeros.";
    // Accepted hosts are dotted IPv4, names with dots, dashes or underscores, and bracketed IPv6.
    // An empty IP is refused, and so is any IP with URL syntax, blanks, line breaks, a port,
    // percent escapes, quotes, backslashes, unbracketed or unclosed IPv6, or bracketed IPv4. Ports
    // must be ASCII decimal from 1 to 65535, without blanks, signs or leading zeros.
    const Case cases[] = {
        { "192.168.1.121", "4567", "" },
        { "127.0.0.1", "1", "" },
        { "127.0.0.1", "65535", "" },
        { "kasa-1.magaza.local", "4568", "" },
        { "Kasa_2", "4568", "" },
        { "[::1]", "4568", "" },
        { "[fe80::1:2]", "4568", "" },
        { "[::ffff:127.0.0.1]", "4568", "" },
        { "127.0.0.1/Pairing?", "4568", badIp.arg(R"("127.0.0.1/Pairing?")") },
        { "127.0.0.1?x=", "4568", badIp.arg(R"("127.0.0.1?x=")") },
        { "127.0.0.1#", "4568", badIp.arg(R"("127.0.0.1#")") },
        { "user@127.0.0.1", "4568", badIp.arg(R"("user@127.0.0.1")") },
        { "127.0.0.1 ", "4568", badIp.arg(R"("127.0.0.1 ")") },
        { "127.0.0.1\r\nX: y", "4568", badIp.arg(R"("127.0.0.1\r\nX: y")") },
        { "127.0.0.1:80", "4568", badIp.arg(R"("127.0.0.1:80")") },
        { "a\\\"b", "4568", badIp.arg(R"("a\\\"b")") },
        { "::1", "4568", badIp.arg(R"("::1")") },
        { "[::1", "4568", badIp.arg(R"("[::1")") },
        { "[::1]/x", "4568", badIp.arg(R"("[::1]/x")") },
        { "[1.2.3.4]", "4568", badIp.arg(R"("[1.2.3.4]")") },
        { "[]", "4568", badIp.arg(R"("[]")") },
        { "kasa%2F", "4568", badIp.arg(R"("kasa%2F")") },
        { "", "4568", badIp.arg(R"("")") },
        { "127.0.0.1", "", badPort.arg(R"("")") },
        { "127.0.0.1", " 4567", badPort.arg(R"(" 4567")") },
        { "127.0.0.1", "4567/x", badPort.arg(R"("4567/x")") },
        { "127.0.0.1", "0", badPort.arg(R"("0")") },
        // "04567" would select plain HTTP to the device's HTTPS port.
        { "127.0.0.1", "04567", badPort.arg(R"("04567")") },
        { "127.0.0.1", "04568", badPort.arg(R"("04568")") },
        { "127.0.0.1", "00", badPort.arg(R"("00")") },
        { "127.0.0.1", "65536", badPort.arg(R"("65536")") },
        { "127.0.0.1", "99999999999999999999", badPort.arg(R"("99999999999999999999")") },
        { "127.0.0.1", "-1", badPort.arg(R"("-1")") },
        { "127.0.0.1", "\u0664\u0665", badPort.arg("\"\u0664\u0665\"") },
    };
    for (const auto& c : cases) {
        // No message means the address is accepted; value_or maps that to the empty expected text.
        const std::optional<QString> message = CheckDeviceAddress({ "AT1", c.port, c.ip });
        EXPECT_EQ(message.value_or(QString()), c.message) << c.ip.toStdString() << " port " << c.port.toStdString();
    }
}

} // namespace
