// yazarkasa-sim against real clients: what the bridge and integrators rely on when they talk to it.

#include "support/LoopbackSocket.h"
#include "support/SimProcess.h"
#include "support/TempFolder.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <rapidjson/document.h>

#include <QProcess>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

namespace orvento::test {
namespace {

// The opening the bridge puts before every body, byte for byte.
const std::string Handle = "{ \"TransactionHandle\": {   \"SerialNumber\": \"AT0000124707\",   \"TransactionDate\": "
                           "\"2026-03-05T14:07:09.042\",   \"TransactionSequence\": 2,   \"Fingerprint\": \"KORVEN\" }";

// A minimal sale the sim accepts: one item, 3 × 2.5 = 7.5, matched by one 7.5 payment.
const std::string SaleBody = Handle
    + ", \"Sale\": { \"RefererApp\": \"KORVEN\",\"RefererAppVersion\": \"1.00\",\"MainDocumentType\": 1,"
      "\"GrossPrice\": 7.5,\"TotalPrice\": 7.5,\"CurrencyCode\": \"TRY\",\"ExchangeRate\": 1,"
      "\"AddedSaleItems\": [{\"Name\": \"Çay\",\"IsGeneric\": false,\"UnitCode\": \"C62\",\"TaxGroupCode\": \"KDV1\","
      "\"ItemQuantity\": 3,\"UnitPriceAmount\": 2.5,\"GrossPriceAmount\": 7.5,\"TotalPriceAmount\": 7.5}],"
      " \"PaymentInformations\": [{\"Mediator\": 1,\"Amount\": 7.5,\"CurrencyCode\": \"TRY\",\"ExchangeRate\": 1}],"
      " \"CustomerParty\": {\"CustomerType\": 1,\"FirstName\": \"Ayşe\"}}}";

// Code is curl's own result and Status is 0 when no response arrived, so a dropped connection
// shows as a non-OK Code with an empty Body. CertificatePem stays empty over plain HTTP.
struct HttpReply {
    CURLcode Code = CURLE_OK;
    long Status = 0;
    std::string StatusLine; // e.g. "HTTP/1.1 503 Service Unavailable"
    std::string ContentType;
    std::string Location;
    std::string Body;
    std::string CertificatePem; // the served leaf, over HTTPS
};

// curl's write callback. Returning anything other than size × count makes curl abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// curl calls this once per header line. Only lines starting with "HTTP/" are kept, with CR LF
// trimmed, and each such line overwrites the last. After an interim "100 Continue" the final
// status line is the one left.
size_t KeepStatusLine(char* data, size_t size, size_t count, void* target)
{
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        *static_cast<std::string*>(target) = line;
    }
    return size * count;
}

// One POST the way the bridge sends it (no redirects followed, certificate taken as presented).
HttpReply Post(const std::string& url, const std::string& body, long timeoutMs = 30000)
{
    // The handle is released by the unique_ptr on return; the header list is freed by hand below,
    // after perform has used it.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    HttpReply reply;
    curl_slist* headers = curl_slist_append(nullptr, "Content-type: application/json");
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    // POSTFIELDS does not copy, so body must outlive perform. The explicit size sends bodies that
    // hold a NUL byte in full instead of stopping at it.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // Peer and host checks are off because the sim's certificate is not trusted here. The
    // certificate is compared by fingerprint instead, in the certificate tests.
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_CERTINFO, 1L);
    // "*" bypasses any proxy set in the environment, so requests go straight to the loopback
    // listener.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
    // Without signals curl can run in the threads that
    // AStopLetsTheRequestInProgressFinishAndExitsZero starts.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.Body);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, &KeepStatusLine);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &reply.StatusLine);
    // The result is kept, not asserted, so tests can expect failures such as a drop or a timeout.
    reply.Code = curl_easy_perform(curl.get());
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.Status);
    char* text = nullptr;
    if (curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &text) == CURLE_OK && text)
        reply.ContentType = text;
    // Redirects are not followed, so curl only reports where it would go, as an absolute URL. The
    // redirect case therefore compares against a full Url(...).
    if (curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &text) == CURLE_OK && text)
        reply.Location = text;
    curl_certinfo* certs = nullptr;
    // certinfo[0] is the first certificate in the served chain. Its entries are "Name:value"
    // lines; skipping five characters drops "Cert:" and leaves the PEM text.
    if (curl_easy_getinfo(curl.get(), CURLINFO_CERTINFO, &certs) == CURLE_OK && certs && certs->num_of_certs > 0)
        for (curl_slist* item = certs->certinfo[0]; item; item = item->next)
            if (std::string(item->data).rfind("Cert:", 0) == 0)
                reply.CertificatePem = item->data + 5;
    curl_slist_free_all(headers);
    return reply;
}

std::string Url(const SimProcess& sim, bool https, const std::string& path)
{
    return (https ? "https://127.0.0.1:" + std::to_string(sim.HttpsPort())
                  : "http://127.0.0.1:" + std::to_string(sim.HttpPort()))
        + path;
}

// The reply frame, parsed; fails the test when the body is not a JSON object.
rapidjson::Document Frame(const HttpReply& reply)
{
    rapidjson::Document doc;
    doc.Parse(reply.Body.c_str());
    // A broken body records a parse failure and then a not-an-object failure. Valid JSON that is
    // not an object records only the second.
    EXPECT_FALSE(doc.HasParseError()) << reply.Body;
    if (doc.HasParseError() || !doc.IsObject()) {
        ADD_FAILURE() << "not a JSON object: " << reply.Body;
        // The caller always gets an object-typed document, empty in these cases.
        doc.SetObject();
    }
    return doc;
}

std::string FirstInvoiceNo(const rapidjson::Document& frame)
{
    const auto& docs = frame["Data"]["FinancialDocuments"];
    // Returns "" when FinancialDocuments is empty; Data and FinancialDocuments must both be
    // present.
    return docs.Size() > 0 ? docs[0]["InvoiceNo"].GetString() : "";
}

std::string Sha256Hex(X509* cert)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // The digest covers the certificate's DER encoding. SHA-256 gives 32 bytes, i.e. 64 lowercase
    // hex digits, the form CertificateSha256 is checked against.
    X509_digest(cert, EVP_sha256(), digest, &length);
    std::string hex;
    char pair[3];
    for (unsigned i = 0; i < length; ++i) {
        // pair has room for two hex digits and snprintf's terminating NUL.
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string Sha256OfPem(const std::string& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // This marker can never equal a hex digest, so a missing or unreadable certificate fails the
    // comparison instead of matching an empty one.
    if (!cert)
        return "(no certificate)";
    std::string hex = Sha256Hex(cert);
    X509_free(cert);
    return hex;
}

TEST(SimTest, EveryEndpointAnswersAValidRequestOverHttpAndHttps)
{
    SimProcess sim;
    struct Case {
        const char* Endpoint;
        std::string Body;
        const char* DataShape; // "null", or the members Data must hold
    };
    // /QueryReport appears twice because the report type decides the shape: an X report has null
    // Data, a Z report carries ZNo.
    const Case cases[] = {
        { "/Pairing", Handle + "}", "null" },
        { "/CompleteSale", SaleBody, "Id SaleNumber SaleUid FinancialDocuments" },
        { "/CancelSale",
            Handle
                + ",  \"Sale\": {\"InvoiceNo\": \"ORV2026000000001\",\"ReceiptInformation\": "
                  "{\"ReceiptImageEnabled\": true,\"ReceiptWidth\": \"80mm\"}}}",
            "null" },
        { "/QueryReport", Handle + ",\"ReportData\": {\"ReportType\": \"XReport\"}}", "null" },
        { "/QueryReport", Handle + ",\"ReportData\": {\"ReportType\": \"ZReport\"}}", "ZNo" },
        { "/PerformBatchEod",
            Handle
                + ",\"Sale\": {\"AdditionalInfo\": {\"print\": true,\"receiptImage\": true,"
                  "\"useSummary\": true,\"receiptWidth\": \"58mm\"}}}",
            "null" },
        { "/RebootDevice", Handle + "}", "null" },
        { "/PaymentMediators", Handle + "}", "PaymentMediators" },
    };
    for (const bool https : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(https ? "https " : "http ") + c.Endpoint + " " + c.Body);
            const HttpReply reply = Post(Url(sim, https, c.Endpoint), c.Body);
            ASSERT_EQ(reply.Code, CURLE_OK) << curl_easy_strerror(reply.Code);
            EXPECT_EQ(reply.Status, 200);
            EXPECT_EQ(reply.ContentType, "application/json; charset=utf-8");
            const auto frame = Frame(reply);
            ASSERT_TRUE(frame.HasMember("HasError") && frame["HasError"].IsBool()) << reply.Body;
            EXPECT_FALSE(frame["HasError"].GetBool()) << reply.Body;
            EXPECT_TRUE(frame["ErrorCode"].IsInt() && frame["ErrorCode"].GetInt() == 0) << reply.Body;
            EXPECT_TRUE(frame["Message"].IsString() && frame["Message"].GetStringLength() > 0) << reply.Body;
            ASSERT_TRUE(frame.HasMember("Data")) << reply.Body;
            // "null" expects Data to be null. Any other DataShape is a space-separated list of
            // members Data must hold.
            if (std::string(c.DataShape) == "null") {
                EXPECT_TRUE(frame["Data"].IsNull()) << reply.Body;
                continue;
            }
            ASSERT_TRUE(frame["Data"].IsObject()) << reply.Body;
            std::istringstream members(c.DataShape);
            for (std::string member; members >> member;)
                EXPECT_TRUE(frame["Data"].HasMember(member.c_str())) << member << " missing in " << reply.Body;
        }
    }

    // Beyond having the member, the mediator list must start with cash as Id 1, followed by credit
    // card.
    const auto mediators = Frame(Post(Url(sim, false, "/PaymentMediators"), Handle + "}"));
    const auto& list = mediators["Data"]["PaymentMediators"];
    ASSERT_TRUE(list.IsArray() && list.Size() >= 2);
    EXPECT_EQ(list[0]["Id"].GetInt(), 1);
    EXPECT_STREQ(list[0]["Name"].GetString(), "NAKİT");
    EXPECT_STREQ(list[1]["Name"].GetString(), "KREDİ KARTI");
}

TEST(SimTest, SalesGetRisingInvoiceNumbersUntilReset)
{
    SimProcess sim;
    // The first sale goes over HTTP and the second over HTTPS, so the rising number shows that
    // both listeners share one counter.
    const auto first = Frame(Post(Url(sim, false, "/CompleteSale"), SaleBody));
    const auto second = Frame(Post(Url(sim, true, "/CompleteSale"), SaleBody));

    // std::regex_match needs the whole string to match, so no anchors are written.
    const std::regex guid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (const auto* sale : { &first, &second }) {
        const auto& data = (*sale)["Data"];
        EXPECT_TRUE(std::regex_match(data["SaleUid"].GetString(), guid)) << data["SaleUid"].GetString();
        ASSERT_EQ(data["FinancialDocuments"].Size(), 1u);
        const auto& document = data["FinancialDocuments"][0];
        EXPECT_TRUE(std::regex_match(document["DocumentNo"].GetString(), guid));
        EXPECT_STREQ(document["Type"]["Name"].GetString(), "e-Arşiv Fatura");
        // ORV plus 13 digits: four for the year and nine for the counter.
        EXPECT_TRUE(std::regex_match(document["InvoiceNo"].GetString(), std::regex("ORV[0-9]{13}")));
    }
    // Same length, so the text order is the number order a back office would sort by.
    EXPECT_LT(FirstInvoiceNo(first), FirstInvoiceNo(second));
    EXPECT_LT(first["Data"]["SaleNumber"].GetInt64(), second["Data"]["SaleNumber"].GetInt64());
    EXPECT_NE(first["Data"]["Id"].GetInt64(), second["Data"]["Id"].GetInt64());
    EXPECT_STRNE(first["Data"]["SaleUid"].GetString(), second["Data"]["SaleUid"].GetString());

    sim.Reset();
    // After Reset the next sale gets the same invoice number as the first one did.
    EXPECT_EQ(FirstInvoiceNo(Frame(Post(Url(sim, false, "/CompleteSale"), SaleBody))), FirstInvoiceNo(first));
}

TEST(SimTest, RefusesBodiesItCannotUse)
{
    SimProcess sim;
    struct Case {
        const char* Endpoint;
        std::string Body;
        int Code;
    };
    // ErrorCode by cause: 1 for a body that is not one JSON object in UTF-8 (empty, HTML, array,
    // trailing text, an embedded NUL), 2 for a missing or ill-shaped TransactionHandle, 3 for a
    // sale without items or payments, 4 for an empty InvoiceNo, 5 for an unknown report type.
    const Case cases[] = {
        { "/Pairing", "", 1 },
        { "/Pairing", "<html>no</html>", 1 },
        { "/Pairing", "[]", 1 },
        { "/Pairing", Handle + "} trailing", 1 },
        { "/Pairing", Handle + "}" + std::string(1, '\0') + "x", 1 },
        { "/Pairing", "{\"Transaction\xC3\x28\": 1}", 1 }, // not UTF-8
        { "/Pairing", "{}", 2 },
        { "/RebootDevice", "{\"TransactionHandle\": \"AT0000124707\"}", 2 },
        { "/CompleteSale", Handle + "}", 3 },
        { "/CompleteSale", Handle + ", \"Sale\": {\"RefererApp\": \"KORVEN\", \"PaymentInformations\": []}}", 3 },
        { "/CompleteSale", Handle + ", \"Sale\": {\"RefererApp\": \"KORVEN\", \"AddedSaleItems\": []}}", 3 },
        { "/CancelSale", Handle + ",  \"Sale\": {\"InvoiceNo\": \"\"}}", 4 },
        { "/QueryReport", Handle + ",\"ReportData\": {\"ReportType\": \"YReport\"}}", 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Endpoint) + " " + c.Body);
        const HttpReply reply = Post(Url(sim, false, c.Endpoint), c.Body);
        const auto frame = Frame(reply);
        EXPECT_TRUE(frame.HasMember("HasError") && frame["HasError"].GetBool()) << reply.Body;
        EXPECT_TRUE(frame["ErrorCode"].IsInt() && frame["ErrorCode"].GetInt() == c.Code) << reply.Body;
        EXPECT_TRUE(frame["Message"].IsString() && frame["Message"].GetStringLength() > 0) << reply.Body;
    }
    // A refused sale uses up no invoice number.
    const std::string invoice = FirstInvoiceNo(Frame(Post(Url(sim, false, "/CompleteSale"), SaleBody)));
    // The counter's nine digits are still 1 after all the refused sales.
    EXPECT_TRUE(std::regex_match(invoice, std::regex("ORV[0-9]{4}000000001"))) << invoice;
}

TEST(SimTest, ScenarioRulesAnswerTheNextRequestsInOrder)
{
    SimProcess sim;
    // Rules queue per endpoint in order. The first answers two CompleteSale requests, and the
    // Pairing rule is independent of the CompleteSale ones.
    sim.SetScenario(R"({"rules":[
        {"endpoint":"CompleteSale","count":2,"action":"device-error","code":"E12","message":"Kart okunamadı"},
        {"endpoint":"Pairing","count":1,"action":"device-error","code":5,"message":"Hata"},
        {"endpoint":"CompleteSale","count":1,"action":"no-invoice"}
    ]})");

    struct Step {
        const char* Endpoint;
        bool HasError;
        const char* Code; // ErrorCode as JSON text
        const char* Message;
        bool Invoice;
    };
    // Trace: sales 1 and 3 use up the count-2 rule, request 2 takes the Pairing rule, sale 4 takes
    // no-invoice, and requests 5 and 6 get normal answers, the last with an invoice.
    const Step steps[] = {
        { "/CompleteSale", true, "\"E12\"", "Kart okunamadı", false },
        { "/Pairing", true, "5", "Hata", false },
        { "/CompleteSale", true, "\"E12\"", "Kart okunamadı", false },
        { "/CompleteSale", false, "0", nullptr, false },
        { "/Pairing", false, "0", nullptr, false },
        { "/CompleteSale", false, "0", nullptr, true },
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("request " + std::to_string(++n) + " to " + step.Endpoint);
        const HttpReply reply
            = Post(Url(sim, false, step.Endpoint), step.Endpoint == std::string("/Pairing") ? Handle + "}" : SaleBody);
        const auto frame = Frame(reply);
        EXPECT_EQ(frame["HasError"].GetBool(), step.HasError) << reply.Body;
        // ErrorCode is turned back into JSON text, so the string "E12" appears as "\"E12\"" and
        // the number 5 as "5". A code's type is kept as the rule gave it.
        const std::string code = frame["ErrorCode"].IsString()
            ? "\"" + std::string(frame["ErrorCode"].GetString()) + "\""
            : std::to_string(frame["ErrorCode"].GetInt());
        EXPECT_EQ(code, step.Code) << reply.Body;
        if (step.Message) {
            EXPECT_STREQ(frame["Message"].GetString(), step.Message);
        }
        if (step.Endpoint == std::string("/CompleteSale") && !step.HasError) {
            // A successful sale without an invoice still carries SaleUid.
            EXPECT_EQ(FirstInvoiceNo(frame).empty(), !step.Invoice) << reply.Body;
            EXPECT_TRUE(frame["Data"].HasMember("SaleUid")) << reply.Body;
        }
    }
}

TEST(SimTest, ScenarioActionsShapeTheHttpReply)
{
    SimProcess sim;
    struct Case {
        const char* Rule;
        long Status;
        const char* StatusLine;
        const char* ContentType;
        std::string Body;
        const char* Location;
    };
    // "*" matches any endpoint. A status without a reason gets the standard phrase, e.g. 502 Bad
    // Gateway. Reply bodies come back in the charset their content type names, and a 307 redirect
    // has no content type.
    const Case cases[] = {
        { R"({"endpoint":"Pairing","action":"not-found-text"})", 404, "HTTP/1.1 404 Not Found", "text/plain",
            "Not Found", "" },
        { R"({"endpoint":"*","action":"status","status":503,"reason":"Service Unavailable"})", 503,
            "HTTP/1.1 503 Service Unavailable", "text/plain; charset=utf-8", "", "" },
        { R"({"endpoint":"Pairing","action":"status","status":500,"reason":"Yazici Hatasi"})", 500,
            "HTTP/1.1 500 Yazici Hatasi", "text/plain; charset=utf-8", "", "" },
        { R"({"endpoint":"Pairing","action":"status","status":502})", 502, "HTTP/1.1 502 Bad Gateway",
            "text/plain; charset=utf-8", "", "" },
        { R"({"endpoint":"Pairing","action":"not-json","body":"<html>oops</html>"})", 200, "HTTP/1.1 200 OK",
            "text/html; charset=utf-8", "<html>oops</html>", "" },
        { R"({"endpoint":"Pairing","action":"redirect","location":"/Pairing","status":307})", 307,
            "HTTP/1.1 307 Temporary Redirect", "", "", "/Pairing" },
        { R"({"endpoint":"Pairing","action":"reply","status":200,"reason":"OK","contentType":"application/json; charset=ISO-8859-9","body":"{\"HasError\":true,\"ErrorCode\":1,\"Message\":\"Kağıt bitti\"}"})",
            200, "HTTP/1.1 200 OK", "application/json; charset=ISO-8859-9",
            "{\"HasError\":true,\"ErrorCode\":1,\"Message\":\"Ka\xF0\xFDt bitti\"}", "" },
        { R"({"endpoint":"Pairing","action":"reply","status":201,"contentType":"application/json","body":"{\"Message\":\"Kağıt\"}"})",
            201, "HTTP/1.1 201 Created", "application/json", "{\"Message\":\"Kağıt\"}", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Rule);
        sim.SetScenario(std::string("{\"rules\":[") + c.Rule + "]}");
        const HttpReply reply = Post(Url(sim, true, "/Pairing"), Handle + "}");
        ASSERT_EQ(reply.Code, CURLE_OK) << curl_easy_strerror(reply.Code);
        EXPECT_EQ(reply.Status, c.Status);
        EXPECT_EQ(reply.StatusLine, c.StatusLine);
        EXPECT_EQ(reply.ContentType, c.ContentType);
        EXPECT_EQ(reply.Body, c.Body);
        // An empty Location means no redirect is expected, so nothing is checked.
        if (*c.Location) {
            EXPECT_EQ(reply.Location, Url(sim, true, c.Location));
        }
        // Each rule answers once; the device's own answer follows.
        EXPECT_FALSE(Frame(Post(Url(sim, true, "/Pairing"), Handle + "}"))["HasError"].GetBool());
    }
}

TEST(SimTest, RefusesScenariosItCannotUseAndKeepsTheRulesItHas)
{
    SimProcess sim;
    // This valid rule must survive every refused scenario below.
    sim.SetScenario(R"({"rules":[{"endpoint":"Pairing","action":"device-error","code":"7","message":"x"}]})");
    // Refused: not JSON, rules not a list, unknown endpoint or action, count 0, delay without ms,
    // redirect without location, a reason holding CR LF that would end the status line, an unknown
    // charset, and a character the named charset lacks.
    const char* bad[] = {
        "not json",
        R"({"rules":{}})",
        R"({"rules":[{"endpoint":"Pair","action":"drop"}]})",
        R"({"rules":[{"endpoint":"Pairing","action":"explode"}]})",
        R"({"rules":[{"endpoint":"Pairing","count":0,"action":"drop"}]})",
        R"({"rules":[{"endpoint":"Pairing","action":"delay"}]})",
        R"({"rules":[{"endpoint":"Pairing","action":"redirect"}]})",
        R"({"rules":[{"endpoint":"Pairing","action":"status","status":503,"reason":"a\r\nX-Injected: 1"}]})",
        R"({"rules":[{"endpoint":"Pairing","action":"reply","contentType":"text/plain; charset=no-such-charset","body":"x"}]})",
        R"({"rules":[{"endpoint":"Pairing","action":"reply","contentType":"text/plain; charset=ISO-8859-9","body":"€"}]})",
    };
    for (const char* scenario : bad) {
        SCOPED_TRACE(scenario);
        EXPECT_THROW(sim.SetScenario(scenario), std::runtime_error);
    }
    const auto frame = Frame(Post(Url(sim, false, "/Pairing"), Handle + "}"));
    EXPECT_TRUE(frame["HasError"].GetBool());
    // The code "7" was given as a string and comes back as one.
    EXPECT_STREQ(frame["ErrorCode"].GetString(), "7");
}

TEST(SimTest, DelayHoldsTheNormalAnswer)
{
    SimProcess sim;
    sim.SetScenario(R"({"rules":[{"endpoint":"RebootDevice","action":"delay","ms":400}]})");
    const auto start = std::chrono::steady_clock::now();
    const HttpReply reply = Post(Url(sim, false, "/RebootDevice"), Handle + "}");
    // steady_clock measures the round trip, which cannot be shorter than the 400 ms delay.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_FALSE(Frame(reply)["HasError"].GetBool()) << reply.Body;
}

TEST(SimTest, DropClosesTheConnectionWithoutAReply)
{
    SimProcess sim;
    sim.SetScenario(R"({"rules":[{"endpoint":"Pairing","count":2,"action":"drop"}]})");
    const std::string body = Handle + "}";
    // RawExchange returns the bytes that came back; "" means the connection ended with none.
    EXPECT_EQ(sim.RawExchange("POST /Pairing HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
                  + std::to_string(body.size()) + "\r\n\r\n" + body),
        "");
    const HttpReply overTls = Post(Url(sim, true, "/Pairing"), body);
    EXPECT_NE(overTls.Code, CURLE_OK);
    EXPECT_EQ(overTls.Body, "");

    EXPECT_FALSE(Frame(Post(Url(sim, false, "/Pairing"), body))["HasError"].GetBool());
    const auto journal = sim.Journal();
    // A dropped request is still journaled with its body and its scheme.
    ASSERT_EQ(journal.size(), 4u) << sim.JournalText(); // scenario, two dropped, one answered
    EXPECT_EQ(journal[1].Body, body);
    EXPECT_TRUE(journal[2].Tls);
}

// The replies the stand-in journaled, once there are `count` of them (bounded wait: a reply's line
// is written when the client has shown whether it took it).
std::vector<JournalReply> RepliesOnceThere(const SimProcess& sim, size_t count)
{
    // Polls every 20 ms for up to 10 s. The EXPECT reports a shortfall or an excess; callers
    // assert the size before indexing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto replies = sim.Replies();
    while (replies.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        replies = sim.Replies();
    }
    EXPECT_EQ(replies.size(), count) << sim.JournalText();
    return replies;
}

std::string InvoiceIn(const std::string& body)
{
    const std::smatch found = [&] {
        std::smatch m;
        // The pattern expects compact JSON ("InvoiceNo":"ORV…" with no blank after the colon), and
        // a body without it gives "".
        std::regex_search(body, m, std::regex("\"InvoiceNo\":\"(ORV[0-9]+)\""));
        return m;
    }();
    return found.empty() ? "" : found[1].str();
}

// The device completes the sale, but its reply never reaches the client: what a bridge must live
// with without selling twice. The journal tells the completed sales from the replies delivered.
TEST(SimTest, CompletesSalesWhoseReplyTheClientNeverGets)
{
    SimProcess sim;
    // Two rules in order: the first sale runs into complete-drop, the second into complete-late.
    sim.SetScenario(R"({"rules":[{"endpoint":"CompleteSale","action":"complete-drop"},
                                 {"endpoint":"CompleteSale","action":"complete-late"}]})");
    const HttpReply dropped = Post(Url(sim, true, "/CompleteSale"), SaleBody);
    EXPECT_NE(dropped.Code, CURLE_OK);
    EXPECT_EQ(dropped.Body, "");
    // The 1000 ms timeout is what turns the late reply into CURLE_OPERATION_TIMEDOUT.
    const HttpReply late = Post(Url(sim, false, "/CompleteSale"), SaleBody, 1000);
    EXPECT_EQ(late.Code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(late.Body, "");
    const auto next = Frame(Post(Url(sim, false, "/CompleteSale"), SaleBody));

    const auto journal = sim.Journal();
    ASSERT_EQ(journal.size(), 4u) << sim.JournalText(); // the scenario and three sales
    const auto replies = RepliesOnceThere(sim, 4);
    ASSERT_EQ(replies.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // Journal entries and replies share the numbering N from 1, so replies[i] answers
        // journal[i].
        EXPECT_EQ(journal[i].N, i + 1);
        EXPECT_EQ(replies[i].N, i + 1) << sim.JournalText();
    }
    EXPECT_TRUE(replies[0].Delivered) << "the scenario's own answer";

    // Both withheld sales were completed: they took the first two invoice numbers.
    EXPECT_FALSE(replies[1].Delivered);
    EXPECT_FALSE(replies[2].Delivered);
    EXPECT_EQ(replies[1].Status, 200);
    // Invoice numbers rise dropped < late < next, so each withheld sale consumed one.
    EXPECT_LT(InvoiceIn(replies[1].Body), InvoiceIn(replies[2].Body));
    EXPECT_LT(InvoiceIn(replies[2].Body), FirstInvoiceNo(next));
    EXPECT_TRUE(replies[3].Delivered);
    EXPECT_EQ(InvoiceIn(replies[3].Body), FirstInvoiceNo(next));
}

// A connection to the plain listener that has sent one sale request.
LoopbackSocket SendRawSale(const SimProcess& sim)
{
    // Connects to the plain port and sends the request with nothing more. The socket stays open,
    // so the caller decides how the client goes away.
    LoopbackSocket socket = LoopbackSocket::Connect("127.0.0.1", sim.HttpPort());
    const std::string request = "POST /CompleteSale HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
        + std::to_string(SaleBody.size()) + "\r\n\r\n" + SaleBody;
    EXPECT_EQ(socket.Send(request), request.size());
    return socket;
}

// A client killed before it read the reply took nothing, however completely the reply was written.
TEST(SimTest, AReplyTheClientNeverReadIsNotDelivered)
{
    SimProcess sim;
    // Gone before a delayed reply is written.
    sim.SetScenario(R"({"rules":[{"endpoint":"CompleteSale","action":"delay","ms":300}]})");
    // The socket is a temporary closed at once, well before the 300 ms delay ends. Two replies
    // means the scenario's and this sale's.
    SendRawSale(sim).Close();
    RepliesOnceThere(sim, 2);

    // Gone with the reply unread in its socket: the connection is reset.
    LoopbackSocket unread = SendRawSale(sim);
    // Waits until reply bytes arrive but never reads them. Closing a socket with unread data
    // resets the connection instead of ending it in order.
    ASSERT_TRUE(unread.WaitReadable(10000));
    // A moment later, as a client dying while it waits would: under wine a reset that follows the
    // reply at once sometimes reaches the stand-in as an orderly end of the connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    unread.Close();
    const auto replies = RepliesOnceThere(sim, 3);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_FALSE(replies[1].Delivered) << sim.JournalText();
    EXPECT_FALSE(replies[2].Delivered) << sim.JournalText();
    // Undelivered as it was, the sale still took an invoice number.
    EXPECT_NE(InvoiceIn(replies[2].Body), "") << "the sale was completed all the same";
}

TEST(SimTest, JournalKeepsEachRequestAsItArrived)
{
    SimProcess sim;
    const std::string body = Handle + ", \"Note\": \"Çağrı ü\"}";
    // 0xFF can never occur in UTF-8, so this second body has to be refused.
    const std::string bodyWithBadByte = Handle + ", \"Note\": \"\xFF\"}";
    // Two requests on one connection: the second must be read and answered too.
    const std::string reply = sim.RawExchange(
        "POST /Pairing?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Zeta: z\r\ncontent-TYPE: application/json\r\n"
        "Accept: application/json, text/plain; q=0.9, text/html;q=0.8,\r\nX-Zeta: again\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\n\r\n" + body + "POST /RebootDevice HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        + "Connection: close\r\nContent-Length: " + std::to_string(bodyWithBadByte.size()) + "\r\n\r\n"
        + bodyWithBadByte);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
    // The second one is answered too, and refused: its body is not UTF-8.
    const size_t second = reply.find("Connection: close\r\n");
    ASSERT_NE(second, std::string::npos) << reply;
    EXPECT_NE(reply.find("{\"HasError\":true,\"ErrorCode\":1,", second), std::string::npos) << reply;
    // A third request over HTTPS, sent by curl with its own "Content-type" header.
    Post(Url(sim, true, "/PaymentMediators"), Handle + "}");

    const auto journal = sim.Journal();
    ASSERT_EQ(journal.size(), 3u) << sim.JournalText();
    const JournalEntry& first = journal[0];
    EXPECT_EQ(first.Method, "POST");
    EXPECT_EQ(first.Target, "/Pairing?x=1");
    // Headers keep their order, repeats and names as sent; values keep inner and trailing text,
    // like the Accept value's final comma.
    const std::vector<std::pair<std::string, std::string>> expected { { "Host", "127.0.0.1" }, { "X-Zeta", "z" },
        { "content-TYPE", "application/json" }, { "Accept", "application/json, text/plain; q=0.9, text/html;q=0.8," },
        { "X-Zeta", "again" }, { "Content-Length", std::to_string(body.size()) } };
    EXPECT_EQ(first.Headers, expected);
    EXPECT_EQ(first.Body, body);
    EXPECT_FALSE(first.Tls);
    // The time has milliseconds and no zone.
    EXPECT_TRUE(std::regex_match(first.Time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})"))) << first.Time;

    EXPECT_EQ(journal[1].Target, "/RebootDevice");
    EXPECT_EQ(journal[1].Body, Handle + ", \"Note\": \"\xEF\xBF\xBD\"}"); // U+FFFD for the byte that is not UTF-8
    EXPECT_EQ(journal[2].Target, "/PaymentMediators");
    EXPECT_TRUE(journal[2].Tls);
    EXPECT_EQ(journal[2].Header("content-type"), "application/json");
}

TEST(SimTest, AnswersLargeBodiesSentWithExpectContinue)
{
    SimProcess sim;
    // Above about 1 MB curl asks "Expect: 100-continue" and waits for the go-ahead.
    const std::string body = Handle + ", \"Padding\": \"" + std::string(2 * 1024 * 1024, 'a') + "\"}";
    const HttpReply reply = Post(Url(sim, false, "/Pairing"), body);
    EXPECT_FALSE(Frame(reply)["HasError"].GetBool()) << reply.Body.substr(0, 200);
    const auto journal = sim.Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].Header("Expect"), "100-continue");
    // The journal holds the whole body, not just what arrived before the go-ahead.
    EXPECT_EQ(journal[0].Body.size(), body.size());
}

TEST(SimTest, ServesTheCertificateItAnnounces)
{
    SimProcess one;
    SimProcess two;
    ASSERT_TRUE(std::regex_match(one.CertificateSha256(), std::regex("[0-9a-f]{64}"))) << one.CertificateSha256();
    // Two sims started side by side must announce different fingerprints.
    EXPECT_NE(one.CertificateSha256(), two.CertificateSha256()); // a new certificate per start
    const HttpReply reply = Post(Url(one, true, "/Pairing"), Handle + "}");
    ASSERT_EQ(reply.Code, CURLE_OK);
    EXPECT_EQ(Sha256OfPem(reply.CertificatePem), one.CertificateSha256());
}

TEST(SimTest, ServesACertificateGivenByFile)
{
    // A key and a self-signed certificate of our own, as an integrator would bring.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 42);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
        reinterpret_cast<const unsigned char*>("test-device"), -1, -1, 0);
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    X509_sign(cert, key, EVP_sha256());
    const std::string expected = Sha256Hex(cert);

    const TempFolder dir;
    const std::string certPath = dir.File("cert.pem").toStdString();
    const std::string keyPath = dir.File("key.pem").toStdString();
    FILE* f = std::fopen(certPath.c_str(), "w");
    PEM_write_X509(f, cert);
    std::fclose(f);
    f = std::fopen(keyPath.c_str(), "w");
    // The key is written unencrypted, so the sim can load it without a passphrase.
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    X509_free(cert);
    EVP_PKEY_free(key);

    {
        // The inner scope stops this sim before the next one starts with the same files.
        SimProcess sim({ "--cert", certPath, "--key", keyPath });
        EXPECT_EQ(sim.CertificateSha256(), expected);
        EXPECT_EQ(Sha256OfPem(Post(Url(sim, true, "/Pairing"), Handle + "}").CertificatePem), expected);
    }
    // A key of another certificate is refused at start, not at the first handshake.
    EXPECT_THROW(SimProcess({ "--cert", certPath, "--key", certPath }), std::runtime_error);
}

TEST(SimTest, TakesItsScenarioFromTheCommandLine)
{
    const TempFolder dir;
    // A file name with a blank and letters beyond any one code page reaches it whole.
    const QString name = QStringLiteral("iş kuralları/senaryo.json");
    // The file's first line is a "//" comment, and the sim must accept it.
    const std::string path
        = dir.Write(name,
                 "// the first pairing fails\n"
                 R"({"rules":[{"endpoint":"Pairing","action":"device-error","code":"5","message":"Hata"}]})")
              .toStdString();
    {
        SimProcess sim({ "--scenario", path });
        // The rule answers the first pairing only; the second gets the normal answer.
        EXPECT_STREQ(Frame(Post(Url(sim, false, "/Pairing"), Handle + "}"))["Message"].GetString(), "Hata");
        EXPECT_FALSE(Frame(Post(Url(sim, false, "/Pairing"), Handle + "}"))["HasError"].GetBool());
    }
    dir.Write(name, R"({"rules":[{"endpoint":"Nowhere","action":"drop"}]})");
    try {
        SimProcess sim({ "--scenario", path });
        ADD_FAILURE() << "a scenario naming an unknown endpoint was taken";
    } catch (const std::runtime_error& e) {
        // A scenario naming an unknown endpoint stops the start, and the error names the endpoint.
        EXPECT_NE(std::string(e.what()).find("unknown endpoint \"Nowhere\""), std::string::npos) << e.what();
    }
}

TEST(SimTest, RefusesToListenBeyondLoopbackUnlessAllowed)
{
    try {
        SimProcess sim({ "--bind", "0.0.0.0" });
        ADD_FAILURE() << "listened on 0.0.0.0 without --allow-remote";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("--allow-remote"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("exit 2"), std::string::npos) << e.what();
    }
    // With HTTPS off there is no HTTPS port and no fingerprint.
    SimProcess v6({ "--bind", "::1", "--https-port", "off" });
    EXPECT_EQ(v6.HttpsPort(), 0);
    EXPECT_EQ(v6.CertificateSha256(), "");
    EXPECT_EQ(v6.Address(), "::1");
    // The control path works on the IPv6 loopback as well.
    v6.SetScenario(R"({"rules":[{"endpoint":"Pairing","action":"device-error","code":"9","message":"v6"}]})");
    // The IPv6 literal needs brackets in the URL.
    const auto frame = Frame(Post("http://[::1]:" + std::to_string(v6.HttpPort()) + "/Pairing", Handle + "}"));
    EXPECT_STREQ(frame["Message"].GetString(), "v6");
}

// Stopped as SimProcess stops it: SIGTERM on Linux, the end of its standard input on Windows.
TEST(SimTest, AStopLetsTheRequestInProgressFinishAndExitsZero)
{
    SimProcess sim;
    // The 60 s delay is longer than Post's default 30 s timeout. CURLE_OK on the held request
    // therefore shows the stop released the answer early instead of waiting the delay out.
    sim.SetScenario(R"({"rules":[{"endpoint":"PerformBatchEod","action":"delay","ms":60000}]})");
    HttpReply delayed;
    std::thread client([&] { delayed = Post(Url(sim, true, "/PerformBatchEod"), Handle + ",\"Sale\": {}}"); });
    // An idle connection must not hold the exit up either.
    std::string idleReply = "not closed";
    // The empty exchange connects and sends nothing. Its starting text differs from "", so the
    // check below fails unless the exchange really returned with nothing.
    std::thread idleClient([&] { idleReply = sim.RawExchange(""); });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Two journal entries means the scenario and the delayed request have arrived; the wait gives
    // up after 20 s.
    while (sim.Journal().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // let the idle client connect
    EXPECT_EQ(sim.Stop(), 0) << sim.Output();
    client.join();
    idleClient.join();
    EXPECT_EQ(delayed.Code, CURLE_OK) << curl_easy_strerror(delayed.Code);
    EXPECT_FALSE(Frame(delayed)["HasError"].GetBool()) << delayed.Body;
    // The idle connection is closed without a reply.
    EXPECT_EQ(idleReply, "");
}

// A harness that goes away closes the stand-in's standard input: it stops as on SIGTERM.
TEST(SimTest, StopsWhenItsStandardInputEnds)
{
    QProcess sim;
    // The binary is started directly with HTTPS off and HTTP port 0, so the system picks a free
    // port.
    sim.start(QString::fromUtf8(YAZARKASA_SIM_PATH),
        { QStringLiteral("--https-port"), QStringLiteral("off"), QStringLiteral("--http-port"), QStringLiteral("0"),
            QStringLiteral("--watch-stdin") });
    QByteArray output;
    // Reads output until the ready line, giving up once 20 s pass with no output.
    while (!output.contains("yazarkasa-sim: ready\n") && sim.waitForReadyRead(20000))
        output += sim.readAllStandardOutput();
    ASSERT_TRUE(output.contains("yazarkasa-sim: ready\n")) << output.toStdString();
    // What it reads is thrown away; only the end counts.
    sim.write("anything\n");
    // Input that does not end leaves it running for at least 500 ms.
    EXPECT_FALSE(sim.waitForFinished(500));
    // Closing the write channel ends its standard input, and it must then exit with code 0 within
    // 10 s.
    sim.closeWriteChannel();
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();
}

TEST(SimTest, RefusesAPortAnotherListenerHas)
{
    SimProcess first;
    try {
        // A second sim on the same port fails with "cannot listen" and exit code 1.
        SimProcess second({ "--http-port", std::to_string(first.HttpPort()) });
        ADD_FAILURE() << "a second stand-in listened on the port of the first";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("yazarkasa-sim: cannot listen: "), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("exit 1"), std::string::npos) << e.what();
    }
    // The port stays the first one's.
    EXPECT_FALSE(Frame(Post(Url(first, false, "/Pairing"), Handle + "}"))["HasError"].GetBool());
    // One journal entry shows the first sim took only this request.
    EXPECT_EQ(first.Journal().size(), 1u) << first.JournalText();
}

TEST(SimTest, HelpDocumentsTheCommandLine)
{
    QProcess sim;
    sim.start(QString::fromUtf8(YAZARKASA_SIM_PATH), { QStringLiteral("--help") });
    ASSERT_TRUE(sim.waitForFinished(30000)) << sim.errorString().toStdString();
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    const std::string help = sim.readAllStandardOutput().toStdString();
    // Each option, control path, scenario action, the word "delivered" and SIGTERM must appear
    // somewhere in the help text.
    for (const char* word :
        { "--bind", "--https-port", "--http-port", "--cert", "--key", "--scenario", "--journal", "--allow-remote",
            "/_sim/scenario", "/_sim/reset", "device-error", "no-invoice", "not-found-text", "status", "not-json",
            "delay", "drop", "complete-drop", "complete-late", "redirect", "reply", "delivered", "SIGTERM" })
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

} // namespace
} // namespace orvento::test
