#include "device/HttpExchange.h"

#include "platform/Error.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace orvento {

namespace {

// libcurl's global set-up runs once per process; a function-local static makes the first call
// thread-safe, and libcurl keeps its state until the process ends.
void EnsureCurlInitialised()
{
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK)
        throw Error(QStringLiteral("REST request failed: Execution of request terminated with unknown error"));
}

struct CurlSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, CurlSlistDeleter>;

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using ParsedUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

ParsedUrl ParseUrl(const std::string& text)
{
    ParsedUrl url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return nullptr;
    return url;
}

std::optional<std::string> UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK)
        return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

std::string AsciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Where a URL leads: scheme, host and port, the port filled in when the URL leaves it to the scheme.
std::optional<std::string> Origin(CURLU* url)
{
    const auto scheme = UrlPart(url, CURLUPART_SCHEME);
    const auto host = UrlPart(url, CURLUPART_HOST);
    const auto port = UrlPart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port)
        return std::nullopt;
    return AsciiLower(*scheme) + "://" + AsciiLower(*host) + ":" + *port;
}

// The URL a redirect from `from` to `to` is followed to: only the path and query of `to`, at the
// scheme, host and port of `from`. Nothing when `to` leads anywhere else: the device may move a
// request along its own paths, but another place would get the body, and over TLS a certificate
// that is not the device's.
std::optional<std::string> RedirectWithinDevice(const std::string& from, const std::string& to)
{
    const ParsedUrl source = ParseUrl(from);
    const ParsedUrl target = ParseUrl(to);
    if (!source || !target)
        return std::nullopt;
    const auto origin = Origin(source.get());
    if (!origin || origin != Origin(target.get()))
        return std::nullopt;
    const auto path = UrlPart(target.get(), CURLUPART_PATH);
    const auto query = UrlPart(target.get(), CURLUPART_QUERY);
    if (!path || curl_url_set(source.get(), CURLUPART_PATH, path->c_str(), 0) != CURLUE_OK
        || curl_url_set(source.get(), CURLUPART_QUERY, query ? query->c_str() : nullptr, 0) != CURLUE_OK)
        return std::nullopt;
    return UrlPart(source.get(), CURLUPART_URL);
}

// Shared by every TLS connection of one exchange (a redirect may open another).
struct PinState {
    std::string Pinned; // what the certificate must be; set by the first connection when empty
    std::string Presented; // the last certificate seen
    bool Mismatch = false;
};

std::string Sha256Hex(X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return {};
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text += Hex[digest[i] >> 4];
        text += Hex[digest[i] & 0x0f];
    }
    return text;
}

// Replaces OpenSSL's chain verification: the device's certificate is self-made, so issuer, name
// and dates say nothing; what counts is that it is the same certificate as on first contact.
// Called from C: no exception may leave it.
int VerifyDeviceCertificate(X509_STORE_CTX* store, void* arg) noexcept
{
    auto& state = *static_cast<PinState*>(arg);
    try {
        X509* leaf = X509_STORE_CTX_get0_cert(store);
        const std::string presented = leaf ? Sha256Hex(leaf) : std::string();
        state.Presented = presented;
        if (presented.empty()) {
            X509_STORE_CTX_set_error(store, X509_V_ERR_UNSPECIFIED);
            return 0;
        }
        if (state.Pinned.empty())
            state.Pinned = presented;
        if (presented != state.Pinned) {
            state.Mismatch = true;
            X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
            return 0;
        }
        return 1;
    } catch (...) {
        X509_STORE_CTX_set_error(store, X509_V_ERR_OUT_OF_MEM);
        return 0;
    }
}

CURLcode InstallCertificateCheck(CURL*, void* sslContext, void* arg) noexcept
{
    auto* context = static_cast<SSL_CTX*>(sslContext);
    // libcurl sets up every TLS connection of the exchange here, an HTTPS proxy's too, after its
    // own options. Only the device's connection is set not to verify; a proxy's keeps the usual
    // check against the certificate authorities, and the device's pin is none of its business.
    if (SSL_CTX_get_verify_mode(context) != SSL_VERIFY_NONE)
        return CURLE_OK;
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(context, VerifyDeviceCertificate, arg);
    return CURLE_OK;
}

struct ReplyState {
    std::string Body;
    std::string HttpVersion;
    long StatusCode = 0;
    std::string ReasonPhrase;
    bool TooLarge = false; // the body went past MaxReplyBytes and reading stopped
    std::string Failure; // why a callback stopped the transfer otherwise
};

// One header line of a reply; a status line sets version, code and reason phrase.
size_t ReadStatusLine(std::string_view line, ReplyState& state)
{
    const size_t length = line.size();
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        const size_t firstBlank = line.find(' ');
        state.HttpVersion = std::string(line.substr(0, firstBlank));
        std::string_view rest = firstBlank == std::string_view::npos ? std::string_view() : line.substr(firstBlank + 1);
        const size_t secondBlank = rest.find(' ');
        const std::string_view code = rest.substr(0, secondBlank);
        state.StatusCode = 0;
        for (char c : code) {
            if (c < '0' || c > '9' || state.StatusCode > 99999)
                break;
            state.StatusCode = state.StatusCode * 10 + (c - '0');
        }
        state.ReasonPhrase
            = secondBlank == std::string_view::npos ? std::string() : std::string(rest.substr(secondBlank + 1));
    }
    return length;
}

// The callbacks below are called from libcurl's C code: no exception may leave them. Returning
// fewer bytes than given ends the transfer.
size_t CollectBody(char* data, size_t size, size_t count, void* arg) noexcept
{
    auto& state = *static_cast<ReplyState*>(arg);
    const size_t length = size * count;
    if (length > HttpExchange::MaxReplyBytes - state.Body.size()) {
        state.TooLarge = true;
        return 0;
    }
    try {
        state.Body.append(data, length);
    } catch (...) {
        state.Failure = "Out of memory while reading the reply";
        return 0;
    }
    return length;
}

// libcurl has no getter for the reason phrase; every status line of one hop passes through here
// (interim and final), and the last one is the reply's.
size_t CollectStatusLine(char* data, size_t size, size_t count, void* arg) noexcept
{
    try {
        return ReadStatusLine(std::string_view(data, size * count), *static_cast<ReplyState*>(arg));
    } catch (...) {
        static_cast<ReplyState*>(arg)->Failure = "Out of memory while reading the reply's headers";
        return 0;
    }
}

// True when libcurl failed before any byte of the request could leave: the name was not found,
// the connection was refused or never made, or TLS failed in the handshake. Whatever failed later
// may have reached the device.
bool FailedBeforeSending(CURL* curl, CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return true;
    default:
        break;
    }
    // A time-out while connecting: the transfer never began.
    curl_off_t pretransfer = -1;
    return curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) == CURLE_OK && pretransfer == 0;
}

} // namespace

HttpExchange::HttpExchange(std::string url)
    : m_url(std::move(url))
{
    EnsureCurlInitialised();
    m_curl = curl_easy_init();
    if (!m_curl)
        throw Error(QStringLiteral("REST request failed: Execution of request terminated with unknown error"));
}

HttpExchange::~HttpExchange()
{
    curl_easy_cleanup(m_curl);
}

HttpResult HttpExchange::Execute()
{
    CURL* curl = m_curl;
    ReplyState reply;
    PinState pin;
    pin.Pinned = m_pinnedSha256;

    // The device's own header set: libcurl's default Accept, Content-Type and the Expect it adds
    // to large bodies are replaced or suppressed, and a proxy gets no Proxy-Connection header.
    curl_slist* raw = nullptr;
    for (const char* header :
        { "Content-type: application/json", "Accept: application/json, text/plain; q=0.9, text/html;q=0.8,",
            "Accept-Charset: UTF-8, *;q=0.8", "Expect:", "Proxy-Connection:" }) {
        curl_slist* next = curl_slist_append(raw, header);
        if (!next) {
            curl_slist_free_all(raw);
            throw std::bad_alloc();
        }
        raw = next;
    }
    HeaderList headers(raw);

    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, UserAgent);
    // A new connection for every request, closed after it: nothing carries over.
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    // Redirects are followed below, where each one is checked before anything is sent on.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxReplyBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectStatusLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);

    // Certificate authorities cannot vouch for the device; the pin check replaces them. They do
    // vouch for an HTTPS proxy, which is checked as any server is.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    // On Windows the authorities are the system's own store, where no bundle file is; elsewhere
    // libcurl ignores this and reads the system's bundle as before.
    curl_easy_setopt(curl, CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    if (curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, InstallCertificateCheck) != CURLE_OK
        || curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &pin) != CURLE_OK)
        throw Error(QStringLiteral("This build cannot check the payment recorder's certificate (libcurl without "
                                   "OpenSSL); HTTPS requests are refused."));

    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
    HttpResult result;
    std::string url = m_url;
    for (long redirects = 0;; ++redirects) {
        // The limit holds for the whole exchange, every redirect included.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            result.Result = HttpResult::Outcome::Unreachable;
            result.ErrorText = "Operation timed out after " + std::to_string(m_timeoutMs)
                + " milliseconds, while following redirects";
            return result;
        }
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
        reply = ReplyState();
        errorBuffer[0] = '\0';

        const CURLcode code = curl_easy_perform(curl);

        result.CertificateSha256 = pin.Presented;
        if (pin.Mismatch) {
            result.Result = HttpResult::Outcome::CertificateMismatch;
            result.ErrorText = "The certificate presented (SHA-256 " + pin.Presented + ") is not the one recorded ("
                + pin.Pinned + "); the connection was closed before the request was sent";
            return result;
        }
        // libcurl refuses a reply whose announced length is too large before reading it; the body
        // callback stops one that grows too large.
        if (reply.TooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            result.Result = HttpResult::Outcome::ReplyTooLarge;
            result.ErrorText = (reply.TooLarge ? "The reply went past " : "The reply's announced length is above ")
                + std::to_string(MaxReplyBytes) + " bytes; reading stopped there";
            return result;
        }
        if (!reply.Failure.empty()) {
            result.Result = HttpResult::Outcome::Unreachable;
            result.ErrorText = reply.Failure;
            return result;
        }
        if (code != CURLE_OK) {
            result.Result = HttpResult::Outcome::Unreachable;
            // Only the first hop can prove that the device has seen nothing of the request.
            result.NothingSent = redirects == 0 && FailedBeforeSending(curl, code);
            // libcurl's own account of the failure names the address, the time or the TLS reason;
            // its error code's text is the fallback.
            result.ErrorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
            return result;
        }

        // Set when the reply is a redirect, resolved against the URL just asked.
        char* location = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location)
            break;
        if (redirects == MaxRedirects) {
            result.Result = HttpResult::Outcome::TooManyRedirects;
            result.ErrorText
                = "Maximum (" + std::to_string(MaxRedirects) + ") redirects followed; the next was to " + location;
            return result;
        }
        const auto next = RedirectWithinDevice(url, location);
        if (!next) {
            result.Result = HttpResult::Outcome::RedirectRefused;
            result.RedirectUrl = location;
            result.ErrorText = "Redirect from " + url + " to " + location
                + " refused: only another path at the same scheme, host and port is followed";
            return result;
        }
        url = *next;
    }

    result.Result = HttpResult::Outcome::Replied;
    result.HttpVersion = std::move(reply.HttpVersion);
    result.StatusCode = reply.StatusCode;
    long statusCode = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &statusCode) == CURLE_OK && statusCode != 0)
        result.StatusCode = statusCode;
    result.ReasonPhrase = std::move(reply.ReasonPhrase);
    result.Body = std::move(reply.Body);
    char* contentType = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        result.ContentType = contentType;
    return result;
}

} // namespace orvento
