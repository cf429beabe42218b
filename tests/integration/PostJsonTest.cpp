// PostJson against yazarkasa-sim: replies, failures and their messages, certificate pins.

#include "device/PostJson.h"
#include "device/CertificatePins.h"
#include "device/DeviceReply.h"
#include "integration/RawHttpServer.h"
#include "support/ExpectedLog.h"
#include "support/HttpsPortLock.h"
#include "support/SimFixture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace orvento;
using namespace orvento::test;

namespace {

const QString Body = QStringLiteral(R"({ "TransactionHandle": {   "SerialNumber": "AT0000124707",   )"
                                    R"("TransactionDate": "2026-03-05T14:07:09.042",   "TransactionSequence": 2,   )"
                                    R"("Fingerprint": "KORVEN" }})");
const QString Unreachable = QStringLiteral("REST request failed: Execution of request terminated with unknown error");

using PostJsonTest = SimFixture;

TEST_F(PostJsonTest, SavesLogsAndReturnsTheReplyText)
{
    const SimProcess& sim = StartSimOverHttp();

    const QString reply = PostJson(Harness.Link, Endpoint::Pairing, Body);

    EXPECT_FALSE(ReplyHasError(DeviceReply::Parse(reply).Root(), Harness.Link.Regional)) << reply.toStdString();
    EXPECT_EQ(Harness.Operator.LogLines, RequestLog(Body));
    EXPECT_EQ(Harness.Settings.LoadDeviceFields(), Harness.Link.Fields());
    const auto requests = DeviceRequests(sim);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[0].Target, "/Pairing");
    EXPECT_EQ(requests[0].Body, Body.toStdString());
    EXPECT_FALSE(requests[0].Tls);
}

// Replies that are not failures of the transport come back as text, whatever their status.
TEST_F(PostJsonTest, RepliesComeBackAsText)
{
    const struct {
        const char* Name;
        std::string Rule;
        QString Reply;
        size_t Posts; // requests the device receives
    } cases[] = {
        { "404 with a text body", R"({"endpoint":"Pairing","action":"not-found-text"})", QStringLiteral("Not Found"),
            1 },
        { "422 with a JSON body",
            R"({"endpoint":"Pairing","action":"reply","status":422,"reason":"Unprocessable",)"
            R"("contentType":"application/json","body":"{\"HasError\":true}"})",
            QStringLiteral(R"({"HasError":true})"), 1 },
        { "ISO-8859-9 reply",
            R"({"endpoint":"Pairing","action":"reply","status":200,"contentType":"application/json; )"
            R"(charset=ISO-8859-9","body":"{\"HasError\":true,\"ErrorCode\":1,\"Message\":\"Kağıt bitti ŞİĞ\"}"})",
            QStringLiteral(R"({"HasError":true,"ErrorCode":1,"Message":"Kağıt bitti ŞİĞ"})"), 1 },
        { "five redirects, then the reply",
            R"({"endpoint":"Pairing","count":5,"action":"redirect","location":"/Pairing","status":307},)"
            R"({"endpoint":"Pairing","action":"reply","status":200,"contentType":"application/json",)"
            R"("body":"{\"HasError\":false}"})",
            QStringLiteral(R"({"HasError":false})"), 6 },
        { "a 302 redirect keeps the method and body",
            R"({"endpoint":"Pairing","action":"redirect","location":"/Pairing","status":302},)"
            R"({"endpoint":"Pairing","action":"reply","status":200,"contentType":"application/json",)"
            R"("body":"{\"HasError\":false}"})",
            QStringLiteral(R"({"HasError":false})"), 2 },
    };
    SimProcess& sim = StartSimOverHttp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        sim.Reset();
        sim.SetScenario(R"({"rules":[)" + c.Rule + "]}");
        const size_t before = DeviceRequests(sim).size();

        EXPECT_EQ(PostJson(Harness.Link, Endpoint::Pairing, Body), c.Reply);

        const auto requests = DeviceRequests(sim);
        ASSERT_EQ(requests.size(), before + c.Posts);
        for (size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].Method, "POST");
            EXPECT_EQ(requests[i].Target, "/Pairing");
            EXPECT_EQ(requests[i].Body, Body.toStdString());
        }
    }
}

TEST_F(PostJsonTest, ATextReplyEndsTheOperationAsNoJsonObject)
{
    SimProcess& sim = StartSimOverHttp();
    sim.SetScenario(R"({"rules":[{"endpoint":"Pairing","action":"not-found-text"}]})");

    const QString message = ThrownMessage([&] { DeviceReply::Parse(PostJson(Harness.Link, Endpoint::Pairing, Body)); });

    EXPECT_TRUE(message.contains(QStringLiteral("Not Found"))) << message.toStdString();
    EXPECT_NE(message, Unreachable);
}

// Each failure ends the request with its message, after banner and body are in the log. A
// failure of the transport also carries its cause for the log, in libcurl's own words; a reply
// of 500 or above is its own cause.
TEST_F(PostJsonTest, FailuresThrowTheirMessageAndCause)
{
    SimProcess& sim = StartSim();
    const uint16_t closedPort = ClosedLoopbackPort();
    const struct {
        const char* Name;
        std::string Rule; // empty: the device's port is closed
        long TimeoutMs;
        QString Message;
        QString Cause; // how the cause line starts; empty for none
    } cases[] = {
        { "500", R"({"endpoint":"*","action":"status","status":500,"reason":"Internal Server Error"})",
            RequestTimeoutMs, QStringLiteral("HTTP/1.1 500 Internal Server Error"), {} },
        { "503", R"({"endpoint":"*","action":"status","status":503,"reason":"Service Unavailable"})", RequestTimeoutMs,
            QStringLiteral("HTTP/1.1 503 Service Unavailable"), {} },
        { "reason phrase as received", R"({"endpoint":"*","action":"status","status":599,"reason":"Cihaz mesgul"})",
            RequestTimeoutMs, QStringLiteral("HTTP/1.1 599 Cihaz mesgul"), {} },
        { "status line of the last reply, after a redirect",
            R"({"endpoint":"*","action":"redirect","status":307,"location":"/Pairing"},)"
            R"({"endpoint":"*","action":"status","status":500,"reason":"Internal Server Error"})",
            RequestTimeoutMs, QStringLiteral("HTTP/1.1 500 Internal Server Error"), {} },
        { "closed port", "", RequestTimeoutMs, Unreachable,
            QStringLiteral("Neden: Failed to connect to 127.0.0.1 port %1 after ").arg(closedPort) },
        { "connection dropped", R"({"endpoint":"*","action":"drop"})", RequestTimeoutMs, Unreachable,
            QStringLiteral("Neden: Empty reply from server") },
        { "time-out", R"({"endpoint":"*","action":"delay","ms":3000})", 300, Unreachable,
            QStringLiteral("Neden: Operation timed out after ") },
        { "sixth redirect", R"({"endpoint":"*","count":6,"action":"redirect","status":307,"location":"/Pairing"})",
            RequestTimeoutMs,
            QStringLiteral("REST request failed: The device redirected the request more than 5 times"),
            QStringLiteral("Neden: Maximum (5) redirects followed; the next was to http://127.0.0.1:") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        sim.Reset();
        Harness.Operator.LogLines.clear();
        Harness.Link.TimeoutMs = c.TimeoutMs;
        if (c.Rule.empty()) {
            Harness.PointAt(closedPort);
        } else {
            Harness.PointAt(sim.HttpPort());
            sim.SetScenario(R"({"rules":[)" + c.Rule + "]}");
        }

        const auto error = ThrownError([&] { PostJson(Harness.Link, Endpoint::Pairing, Body); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->Message(), c.Message);
        if (c.Cause.isEmpty()) {
            EXPECT_EQ(error->CauseLines(), QStringList());
        } else {
            ASSERT_EQ(error->CauseLines().size(), 1);
            EXPECT_TRUE(error->CauseLines()[0].startsWith(c.Cause)) << error->CauseLines()[0].toStdString();
        }
        EXPECT_EQ(Harness.Operator.LogLines, RequestLog(Body));
    }
}

// HTTPS to a port that answers in plain HTTP fails in the handshake: unreachable, with libcurl's
// account of it, and no certificate to record.
TEST_F(PostJsonTest, ATlsFailureIsUnreachableWithItsCause)
{
    HttpsPortLock lock;
    StartSim({ "--bind", "::1", "--https-port", "off", "--http-port", "4567" });
    Harness.PointAtHttpsDevice();

    const auto error = ThrownError([&] { PostJson(Harness.Link, Endpoint::Pairing, Body); });

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Message(), Unreachable);
    ASSERT_EQ(error->CauseLines().size(), 1);
    EXPECT_TRUE(error->CauseLines()[0].startsWith(QStringLiteral("Neden: ")));
    EXPECT_GT(error->CauseLines()[0].size(), 20) << error->CauseLines()[0].toStdString();
    EXPECT_TRUE(Harness.PinFor(QStringLiteral("AT0000124707")).isEmpty());
}

// The status line is the reply's last one: an interim 100 Continue before it is not the reply.
TEST_F(PostJsonTest, TheReasonPhraseComesFromTheLastStatusLine)
{
    RawHttpServer server("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 500 Kasa Hatasi\r\nContent-Length: 0\r\n\r\n");
    Harness.PointAt(server.Port());

    EXPECT_EQ(ThrownMessage([&] { PostJson(Harness.Link, Endpoint::Pairing, Body); }),
        QStringLiteral("HTTP/1.1 500 Kasa Hatasi"));
}

// A reply of `length` bytes of "a", with a Content-Length or in chunks.
std::string ReplyOfLength(size_t length, bool chunked)
{
    const std::string body(length, 'a');
    if (!chunked)
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n"
            + body;
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n";
    constexpr size_t Chunk = 65536;
    for (size_t at = 0; at < length; at += Chunk) {
        const size_t size = std::min(Chunk, length - at);
        char hex[20];
        std::snprintf(hex, sizeof hex, "%zx\r\n", size);
        reply += hex + body.substr(at, size) + "\r\n";
    }
    return reply + "0\r\n\r\n";
}

// No real reply comes near 8 MiB; a device that sends more, announced or not, ends the request
// before it can take the program's memory.
TEST_F(PostJsonTest, RepliesAreReadUpTo8MiB)
{
    constexpr size_t MiB8 = 8 * 1024 * 1024;
    const QString tooLarge = QStringLiteral("REST request failed: The device's reply is larger than 8 MiB");
    const struct {
        const char* Name;
        size_t Length;
        bool Chunked;
        QString Cause; // empty when the reply is read
    } cases[] = {
        { "8 MiB announced", MiB8, false, {} },
        { "8 MiB in chunks", MiB8, true, {} },
        { "one byte more announced", MiB8 + 1, false,
            QStringLiteral("Neden: The reply's announced length is above 8388608 bytes; reading stopped there") },
        { "one byte more in chunks", MiB8 + 1, true,
            QStringLiteral("Neden: The reply went past 8388608 bytes; reading stopped there") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        RawHttpServer server(ReplyOfLength(c.Length, c.Chunked));
        Harness.PointAt(server.Port());

        QString reply;
        const auto error = ThrownError([&] { reply = PostJson(Harness.Link, Endpoint::Pairing, Body); });

        if (c.Cause.isEmpty()) {
            EXPECT_FALSE(error.has_value()) << error->Message().toStdString();
            EXPECT_EQ(reply.size(), qsizetype(c.Length));
        } else {
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->Message(), tooLarge);
            EXPECT_EQ(error->CauseLines(), QStringList { c.Cause });
        }
    }
}

QString RedirectRefused(const std::string& location)
{
    return QStringLiteral("REST request failed: The device redirected the request to another address, \"%1\"; "
                          "it was not sent there.")
        .arg(QString::fromStdString(location));
}

// A redirect is followed to another path at the same scheme, host and port only. Anywhere else
// it would carry the body, or a certificate to be recorded for the device, to whoever the device
// names.
TEST_F(PostJsonTest, RedirectsAreFollowedOnlyToAnotherPathAtTheSameAddress)
{
    SimProcess& sim = StartSimOverHttp();
    const SimProcess& other = StartSim();
    const std::string origin = "http://127.0.0.1:" + std::to_string(sim.HttpPort());
    const struct {
        const char* Name;
        std::string Location;
        bool Followed;
    } cases[] = {
        { "another path", origin + "/RebootDevice", true },
        { "another path, relative", "/RebootDevice", true },
        { "another port", "http://127.0.0.1:" + std::to_string(other.HttpPort()) + "/Pairing", false },
        { "another name for the same host", "http://localhost:" + std::to_string(sim.HttpPort()) + "/Pairing", false },
        { "the scheme's own port", "http://127.0.0.1/Pairing", false },
        { "HTTPS at the same port", "https://127.0.0.1:" + std::to_string(sim.HttpPort()) + "/Pairing", false },
        { "HTTPS", "https://127.0.0.1:" + std::to_string(sim.HttpsPort()) + "/Pairing", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        sim.Reset();
        sim.SetScenario(
            R"({"rules":[{"endpoint":"Pairing","action":"redirect","status":307,"location":")" + c.Location + "\"}]}");
        const size_t before = DeviceRequests(sim).size();

        const auto error = ThrownError([&] { PostJson(Harness.Link, Endpoint::Pairing, Body); });

        const auto requests = DeviceRequests(sim);
        if (c.Followed) {
            EXPECT_FALSE(error.has_value()) << error->Message().toStdString();
            ASSERT_EQ(requests.size(), before + 2);
            EXPECT_EQ(requests.back().Target, "/RebootDevice");
            EXPECT_EQ(requests.back().Body, Body.toStdString());
        } else {
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->Message(), RedirectRefused(c.Location));
            ASSERT_EQ(error->CauseLines().size(), 1);
            EXPECT_EQ(error->CauseLines()[0],
                QString::fromStdString("Neden: Redirect from " + origin + "/Pairing to " + c.Location
                    + " refused: only another path at the same scheme, host and port is followed"));
            EXPECT_EQ(requests.size(), before + 1);
        }
        for (const auto& request : requests)
            EXPECT_FALSE(request.Tls);
    }
    EXPECT_TRUE(DeviceRequests(other).empty());
    EXPECT_TRUE(Harness.PinFor(QStringLiteral("AT0000124707")).isEmpty()) << "no certificate from a redirect";
}

// A device reached over HTTPS cannot send the body on in clear.
TEST_F(PostJsonTest, AnHttpsDeviceCannotRedirectIntoPlainHttp)
{
    HttpsPortLock lock;
    SimProcess& sim = StartSim(HttpsPortLock::SimArguments());
    Harness.PointAtHttpsDevice();
    const std::string location = "http://[::1]:" + std::to_string(sim.HttpPort()) + "/Pairing";
    sim.SetScenario(
        R"({"rules":[{"endpoint":"Pairing","action":"redirect","status":308,"location":")" + location + "\"}]}");

    EXPECT_EQ(ThrownMessage([&] { PostJson(Harness.Link, Endpoint::Pairing, Body); }), RedirectRefused(location));

    const auto requests = DeviceRequests(sim);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].Tls);
}

// Proxy variables for the life of one test.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::string& proxy)
    {
        for (const char* name : { "no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY" })
            qunsetenv(name);
        qputenv("http_proxy", QByteArray::fromStdString(proxy));
        qputenv("https_proxy", QByteArray::fromStdString(proxy));
    }
    ~ProxyEnvironment()
    {
        qunsetenv("http_proxy");
        qunsetenv("https_proxy");
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;
};

// An HTTPS proxy is not the device: its certificate is checked the usual way, against the
// certificate authorities, and the device's pin is neither held against it nor recorded from it.
// The stand-in's self-made certificate is one no authority vouches for.
TEST_F(PostJsonTest, AnHttpsProxyIsCheckedAsAProxyNotAsTheDevice)
{
    const SimProcess& proxy = StartSim();
    const ProxyEnvironment environment("https://127.0.0.1:" + std::to_string(proxy.HttpsPort()));
    const QString serial = QStringLiteral("AT0000124707");
    const QString pinned(64, u'a');
    const struct {
        const char* Name;
        QString Port;
        QString Pin;
    } cases[] = {
        { "plain HTTP device, nothing pinned", QString::number(ClosedLoopbackPort()), QString() },
        { "HTTPS device, pinned", QStringLiteral("4567"), pinned },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Harness.Settings.SaveSetting(serial, c.Pin, QStringLiteral("Sertifika"));
        Harness.Link.SetFieldsQuietly(DeviceFields { serial, c.Port, QStringLiteral("127.0.0.1") });

        const auto error = ThrownError([&] { PostJson(Harness.Link, Endpoint::Pairing, Body); });

        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->Message(), Unreachable);
        EXPECT_EQ(error->CauseLines(),
            QStringList { QStringLiteral("Neden: SSL certificate problem: self-signed certificate") });
        EXPECT_EQ(Harness.PinFor(serial), c.Pin);
    }
    EXPECT_TRUE(DeviceRequests(proxy).empty());
}

// A text in the address fields that would change more than host and port is refused before any
// connection, after banner and body are logged. Unchecked, each would reach the stand-in.
TEST_F(PostJsonTest, AnAddressThatChangesTheUrlNeverReachesTheNetwork)
{
    const SimProcess& sim = StartSim();
    const QString port = QString::number(sim.HttpPort());
    const DeviceFields cases[] = {
        { QStringLiteral("AT0000124707"), QStringLiteral("1"), QStringLiteral("127.0.0.1:") + port + u'#' },
        { QStringLiteral("AT0000124707"), port + QStringLiteral("/Pairing?"), QStringLiteral("127.0.0.1") },
        { QStringLiteral("AT0000124707"), port, QStringLiteral("x@127.0.0.1") },
    };
    for (const auto& fields : cases) {
        SCOPED_TRACE(fields.eIpAdres.toStdString() + " " + fields.cbPort.toStdString());
        Harness.Operator.LogLines.clear();
        Harness.Link.SetFieldsQuietly(fields);
        const auto expected = CheckDeviceAddress(fields);
        ASSERT_TRUE(expected.has_value());

        EXPECT_EQ(ThrownMessage([&] { PostJson(Harness.Link, Endpoint::Pairing, Body); }), *expected);
        EXPECT_EQ(Harness.Operator.LogLines, RequestLog(Body));
        EXPECT_EQ(Harness.Settings.LoadDeviceFields(), fields) << "the fields are saved first, as typed";
    }
    EXPECT_TRUE(DeviceRequests(sim).empty());
}

// The device's self-made certificate is trusted on first use and must be the same afterwards.
TEST_F(PostJsonTest, HttpsPinsTheFirstCertificateAndRefusesAnotherBeforeSending)
{
    HttpsPortLock lock;
    const QString serial = QStringLiteral("AT0000124707");
    Harness.PointAtHttpsDevice(serial);

    SimProcess& sim = StartSim(HttpsPortLock::SimArguments());
    PostJson(Harness.Link, Endpoint::Pairing, Body);
    const QString first = QString::fromStdString(sim.CertificateSha256());
    EXPECT_EQ(Harness.PinFor(serial), first);
    PostJson(Harness.Link, Endpoint::Pairing, Body);
    const auto requests = DeviceRequests(sim);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].Tls);
    EXPECT_EQ(requests[0].Body, Body.toStdString());

    // Another machine answers at the same address with its own certificate.
    sim.Stop();
    const SimProcess& other = StartSim(HttpsPortLock::SimArguments());
    ASSERT_NE(other.CertificateSha256(), sim.CertificateSha256());
    const QString message = ThrownMessage([&] { PostJson(Harness.Link, Endpoint::Pairing, Body); });
    for (const QString& part : { serial + QStringLiteral(" at [::1]:4567"), serial + QStringLiteral("=..."),
             QStringLiteral("[Sertifika]"), QDir::toNativeSeparators(Harness.Settings.Path()), first,
             QString::fromStdString(other.CertificateSha256()) })
        EXPECT_TRUE(message.contains(part)) << message.toStdString() << "\nlacks: " << part.toStdString();
    EXPECT_TRUE(DeviceRequests(other).empty()) << "nothing may reach a device with another certificate";
    EXPECT_EQ(Harness.PinFor(serial), first);

    // The operator accepts the replaced device by removing its line.
    QFile file(Harness.Settings.Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    const qsizetype at = text.indexOf(serial.toUtf8() + '=');
    text.remove(at, text.indexOf('\n', at) + 1 - at);
    Harness.Folder.Write(QStringLiteral("Ayar.ini"), text);

    PostJson(Harness.Link, Endpoint::Pairing, Body);
    EXPECT_EQ(Harness.PinFor(serial), QString::fromStdString(other.CertificateSha256()));
    EXPECT_EQ(DeviceRequests(other).size(), 1u);
}

// Pins are per device: a second serial number at the same address is trusted on its own first use,
// and a reply of 500 over TLS still records the certificate that answered.
TEST_F(PostJsonTest, HttpsPinsArePerSerialNumber)
{
    HttpsPortLock lock;
    const QString scenario = Harness.Folder.Write(QStringLiteral("scenario.json"),
        R"({"rules":[{"endpoint":"*","count":2,"action":"status","status":500,"reason":"Internal Server Error"}]})");
    auto arguments = HttpsPortLock::SimArguments();
    arguments.insert(arguments.end(), { "--scenario", scenario.toStdString() });
    const SimProcess& sim = StartSim(arguments);
    const std::string sha256 = sim.CertificateSha256();
    for (const QString& serial : { QStringLiteral("AT1"), QStringLiteral("AT2") }) {
        Harness.PointAtHttpsDevice(serial);
        EXPECT_EQ(ThrownMessage([&] { PostJson(Harness.Link, Endpoint::Pairing, Body); }),
            QStringLiteral("HTTP/1.1 500 Internal Server Error"));
        EXPECT_EQ(Harness.PinFor(serial).toStdString(), sha256) << serial.toStdString();
    }
    EXPECT_EQ(DeviceRequests(sim).size(), 2u);
}

} // namespace

// The transport seam: what PostJson hands the transport, and what it makes of the answer, with
// no process and no network.
TEST_F(PostJsonTest, HandsTheTransportTheRequestAndDecodesItsAnswer)
{
    ScriptedTransport& device = Harness.UseScriptedDevice();
    Harness.Link.TimeoutMs = 4321;
    Harness.Settings.SaveSetting(QStringLiteral("AT0000124707"), QString(64, u'a'), QStringLiteral("Sertifika"));
    device.Then(ScriptedTransport::Json("{\"Message\":\"\xDE\"}", "application/json; charset=ISO-8859-9"));

    const QString reply = PostJson(Harness.Link, Endpoint::CompleteSale, Body + QStringLiteral("ş"));

    ASSERT_EQ(device.Requests.size(), 1u);
    EXPECT_EQ(device.Requests[0].Url, "http://127.0.0.1:4568/CompleteSale");
    EXPECT_EQ(device.Requests[0].Body, (Body + QStringLiteral("ş")).toStdString());
    EXPECT_EQ(device.Requests[0].TimeoutMs, 4321);
    EXPECT_EQ(device.Requests[0].PinnedSha256, std::string(64, 'a'));
    EXPECT_EQ(reply, QStringLiteral("{\"Message\":\"Ş\"}"));
    EXPECT_EQ(Harness.Operator.LogLines.mid(1, 1), QStringList { RequestBanner() });

    // An empty script is a device that cannot be reached.
    EXPECT_EQ(ThrownMessage([&] { PostJson(Harness.Link, Endpoint::Pairing, Body); }), Unreachable);
    EXPECT_EQ(device.Requests.size(), 2u);

    // Unless a test shortens it, a request may take three minutes: the device keeps a sale open
    // while the customer pays.
    LinkHarness fresh;
    fresh.UseScriptedDevice().ThenJson("{}");
    PostJson(fresh.Link, Endpoint::CompleteSale, Body);
    ASSERT_EQ(fresh.Device.Requests.size(), 1u);
    EXPECT_EQ(fresh.Device.Requests[0].TimeoutMs, 180000);
}
