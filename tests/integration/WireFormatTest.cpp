// What a request puts on the wire, byte for byte, recorded on a bare loopback socket.

#include "device/PostJson.h"
#include "integration/RawHttpServer.h"
#include "support/LinkHarness.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>

using namespace orvento;
using namespace orvento::test;

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The JSON body the fixture's server is built to answer with; each test checks that PostJson
// returns exactly this text.
const std::string ReplyBody = R"({"HasError":false,"ErrorCode":0,"Message":"Tamam"})";

// Takes the list by value and sorts the pairs by name, then by value, so header sets compare equal
// whatever order the client sent them in; a duplicated header stays as two entries and still makes
// the comparison fail.
Headers Sorted(Headers headers)
{
    std::sort(headers.begin(), headers.end());
    return headers;
}

// The complete header set the device receives for a body of `length` bytes sent to `port`.
Headers ExpectedHeaders(uint16_t port, size_t length)
{
    // The set must match exactly, so any extra header the client adds, such as Expect or
    // Proxy-Connection, fails the test; Content-Length is the UTF-8 byte count, which exceeds the
    // character count whenever the body has non-ASCII letters.
    return Sorted({
        { "Host", "127.0.0.1:" + std::to_string(port) },
        { "User-Agent", "OrventoConnection/1.02.01 libcurl" },
        { "Content-type", "application/json" },
        { "Accept", "application/json, text/plain; q=0.9, text/html;q=0.8," },
        { "Accept-Charset", "UTF-8, *;q=0.8" },
        { "Content-Length", std::to_string(length) },
    });
}

std::string Dump(const RawRequest& request)
{
    // Caps the trace at 2000 bytes so a failing two-megabyte case does not flood the test output.
    return request.Bytes.substr(0, std::min<size_t>(request.Bytes.size(), 2000));
}

class WireFormatTest : public ::testing::Test {
protected:
    LinkHarness Harness;
    // Each test gets a fresh server, built to answer every request with ReplyBody.
    RawHttpServer Server { RawHttpServer::JsonReply(ReplyBody) };
};

struct BodyCase {
    const char* Name;
    QString Body;
};

TEST_F(WireFormatTest, RequestLineHeadersAndBodyAreExact)
{
    const BodyCase cases[] = {
        { "pairing handle", QStringLiteral(R"({ "TransactionHandle": {   "SerialNumber": "AT0000124707" }})") },
        { "Turkish letters, UTF-8 without BOM", QStringLiteral(R"({"Ad":"ŞİŞLİ ğüıöç €"})") },
        // Above about 1 MB libcurl would otherwise ask "Expect: 100-continue" and wait for it.
        { "two megabytes", QStringLiteral("{\"X\":\"") + QString(2 * 1024 * 1024, u'a') + QStringLiteral("\"}") },
    };
    Harness.PointAt(Server.Port());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Earlier cases' requests stay recorded, so counting first lets the check pick out this
        // case's request: on the third case before is 2, three are expected, and the last one is
        // taken.
        const size_t before = Server.Requests().size();
        const QString reply = PostJson(Harness.Link, Endpoint::Pairing, c.Body);
        EXPECT_EQ(reply.toStdString(), ReplyBody);

        const auto requests = Server.Requests(before + 1);
        ASSERT_EQ(requests.size(), before + 1);
        const RawRequest& request = requests.back();
        SCOPED_TRACE(Dump(request));
        // The body is compared as UTF-8 bytes, the encoding the client must send.
        const QByteArray utf8 = c.Body.toUtf8();
        EXPECT_EQ(request.RequestLine, "POST /Pairing HTTP/1.1");
        EXPECT_EQ(Sorted(request.Headers), ExpectedHeaders(Server.Port(), static_cast<size_t>(utf8.size())));
        EXPECT_EQ(request.Body, utf8.toStdString());
        EXPECT_FALSE(request.Body.starts_with("\xEF\xBB\xBF"));
        // A request still open after the reply would leave ClosedByClient false.
        EXPECT_TRUE(request.ClosedByClient) << "the connection must be closed after the reply";
    }
}

TEST_F(WireFormatTest, EveryRequestOpensItsOwnConnection)
{
    Harness.PointAt(Server.Port());
    PostJson(Harness.Link, Endpoint::CompleteSale, QStringLiteral("{}"));
    PostJson(Harness.Link, Endpoint::RebootDevice, QStringLiteral("{}"));

    const auto requests = Server.Requests(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].RequestLine, "POST /CompleteSale HTTP/1.1");
    EXPECT_EQ(requests[1].RequestLine, "POST /RebootDevice HTTP/1.1");
    // Two requests on separate connections, each closed by the client, show that no connection was
    // reused between the calls.
    for (const auto& request : requests)
        EXPECT_TRUE(request.ClosedByClient);
}

// The user's proxy settings come from the environment; the proxy sees the same header set,
// without the Proxy-Connection header libcurl would add.
TEST_F(WireFormatTest, GoesThroughTheProxyFromTheEnvironment)
{
    // The device address gets a port from ClosedLoopbackPort, so the server can only see this
    // request if the client goes through the proxy; the request line then carries the device's
    // absolute URL.
    const uint16_t devicePort = ClosedLoopbackPort();
    Harness.PointAt(devicePort);
    const std::string proxy = "http://127.0.0.1:" + std::to_string(Server.Port());
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    qputenv("http_proxy", QByteArray::fromStdString(proxy));
    const QString body = QStringLiteral("{}");
    const QString reply = PostJson(Harness.Link, Endpoint::Pairing, body);
    // The variable is process-wide, so it is removed right after the call, before later tests run.
    qunsetenv("http_proxy");

    EXPECT_EQ(reply.toStdString(), ReplyBody);
    const auto requests = Server.Requests(1);
    ASSERT_EQ(requests.size(), 1u);
    SCOPED_TRACE(Dump(requests[0]));
    EXPECT_EQ(requests[0].RequestLine, "POST http://127.0.0.1:" + std::to_string(devicePort) + "/Pairing HTTP/1.1");
    // Host and Content-Length name the device port and the two-byte body "{}", not the proxy.
    EXPECT_EQ(Sorted(requests[0].Headers), ExpectedHeaders(devicePort, 2));
}

} // namespace
