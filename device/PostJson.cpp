#include "device/PostJson.h"

#include "app/ActivityLog.h"
#include "device/CertificatePins.h"
#include "device/DeviceLink.h"
#include "device/HttpExchange.h"
#include "device/JsonStringBody.h"
#include "device/ReplyText.h"
#include "platform/Error.h"

#include <algorithm>

namespace orvento {

namespace {

QString Utf8Text(const std::string& bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The error box shows a fixed text for each kind of failure; the log also gets the transport's
// own account, so a time-out can be told from a refused connection.
[[noreturn]] void ThrowTransportFailure(const QString& message, const HttpResult& result)
{
    throw Error(message, result.NothingSent ? Error::Kind::NothingSent : Error::Kind::General)
        .WithCause(QStringLiteral("Neden: ") + Utf8Text(result.ErrorText));
}

QString ReplyBodyText(const HttpResult& result)
{
    return DecodeReplyText(
        QByteArray(result.Body.data(), static_cast<qsizetype>(result.Body.size())), result.ContentType);
}

} // namespace

QString AnswerLogLine(long status, const std::string& body, const std::string& contentType)
{
    // A reply may be up to 8 MiB; the day file keeps the part support reads, cut where a
    // character begins.
    size_t kept = std::min(body.size(), AnswerLogBytes);
    while (kept < body.size() && kept > 0 && (static_cast<unsigned char>(body[kept]) & 0xC0) == 0x80)
        --kept;
    QString line = QStringLiteral("Cevap (%1): ").arg(status)
        + DecodeReplyText(QByteArray(body.data(), static_cast<qsizetype>(kept)), contentType);
    if (kept < body.size())
        line += QStringLiteral(" … [cevabın ilk %1 baytı; tamamı %2 bayt]").arg(kept).arg(body.size());
    return line;
}

QString PostJson(DeviceLink& link, Endpoint endpoint, const QString& body)
{
    OperatorPort& port = link.Port();
    // Ayar.ini is read once a request: the device fields are saved and the certificate looked up
    // with that one reading. Each request reads it anew, so an edit between two requests counts.
    IniFile::Contents settings = link.Settings().Read();
    link.Settings().SaveDeviceFields(link.Fields(), settings);
    // Until the request has left, its entries are only appended: no pending event runs (a click
    // could start another request or change the fields in the middle of this one), so nothing
    // but the request's own work stands between a job and the device.
    AppendLog(port, QString());

    // A job whose answer is already on record is not sent again: the recorded reply is applied as
    // a fresh one would be. Pairing changes nothing at the device and is never recorded.
    ExchangeJournal* journal = endpoint == Endpoint::Pairing ? nullptr : link.Journal();
    if (journal)
        if (const std::optional<HttpResult> recorded = journal->RecordedReply(endpoint))
            return ReplyBodyText(*recorded);

    const DeviceFields device = link.Fields();
    const QString url = ExpandUrl(EndpointTemplate(endpoint), device);
    AppendLog(port,
        QStringLiteral("---------------- ") + LogTimeStamp(link.GetClock().Now(), link.Regional.TimeSeparator)
            + QStringLiteral(" İstek Gönderiliyor ----------------"));

    AppendLog(port, body);

    // A text pasted into the URL that would change more than host and port never reaches the network.
    if (const auto problem = CheckDeviceAddress(device))
        throw Error(*problem);

    const CertificatePins pins(link.Settings());
    const QString pinned = pins.Find(device.eATKodu, settings);
    const QByteArray bodyBytes = body.toUtf8();
    HttpRequest request;
    request.Url = url.toUtf8().toStdString();
    request.Body.assign(bodyBytes.constData(), static_cast<size_t>(bodyBytes.size()));
    request.TimeoutMs = link.TimeoutMs;
    request.PinnedSha256 = pinned.toStdString();
    // On disk before the first byte leaves, and what came back before anything of it is applied.
    if (journal)
        journal->Sending(endpoint, request);
    const HttpResult result = link.GetTransport().Post(request);
    if (journal)
        journal->Received(result);
    switch (result.Result) {
    case HttpResult::Outcome::Replied:
        break;
    case HttpResult::Outcome::CertificateMismatch:
        ThrowTransportFailure(pins.MismatchMessage(device.eATKodu, device.eIpAdres + u':' + device.cbPort,
                                  QString::fromStdString(result.CertificateSha256)),
            result);
    case HttpResult::Outcome::TooManyRedirects:
        ThrowTransportFailure(
            QStringLiteral("REST request failed: The device redirected the request more than %1 times")
                .arg(HttpExchange::MaxRedirects),
            result);
    case HttpResult::Outcome::RedirectRefused:
        ThrowTransportFailure(QStringLiteral("REST request failed: The device redirected the request to another "
                                             "address, \"%1\"; it was not sent there.")
                                  .arg(JsonStringBody(Utf8Text(result.RedirectUrl))),
            result);
    case HttpResult::Outcome::ReplyTooLarge:
        ThrowTransportFailure(QStringLiteral("REST request failed: The device's reply is larger than 8 MiB"), result);
    case HttpResult::Outcome::Unreachable:
        ThrowTransportFailure(
            QStringLiteral("REST request failed: Execution of request terminated with unknown error"), result);
    }

    port.AppendFileOnlyLines({ AnswerLogLine(result.StatusCode, result.Body, result.ContentType) });

    // Trust on first use: the first device that answers over TLS under this serial number is the
    // one every later request must meet again.
    if (pinned.isEmpty() && !result.CertificateSha256.empty())
        pins.Record(device.eATKodu, QString::fromStdString(result.CertificateSha256));

    if (result.StatusCode >= 500)
        throw Error(Utf8Text(result.HttpVersion) + u' ' + QString::number(result.StatusCode) + u' '
            + Utf8Text(result.ReasonPhrase));

    return ReplyBodyText(result);
}

} // namespace orvento
