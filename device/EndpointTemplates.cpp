#include "device/EndpointTemplates.h"

#include "device/JsonStringBody.h"

#include <algorithm>
#include <vector>

namespace orvento {

namespace {

// Replaces every occurrence of token that lies wholly in text not inserted by an earlier
// replacement; inserted marks, per character, what came from a field.
void ReplaceOriginal(QString& text, std::vector<bool>& inserted, QStringView token, const QString& value)
{
    QString out;
    std::vector<bool> outInserted;
    qsizetype copied = 0; // text before this position is in `out`
    for (qsizetype at = text.indexOf(token); at >= 0; at = text.indexOf(token, at + 1)) {
        if (at < copied) // within a token just replaced
            continue;
        const auto marks = inserted.begin() + at;
        if (std::find(marks, marks + token.size(), true) != marks + token.size())
            continue;
        out += QStringView(text).sliced(copied, at - copied);
        outInserted.insert(outInserted.end(), inserted.begin() + copied, marks);
        out += value;
        outInserted.insert(outInserted.end(), size_t(value.size()), true);
        copied = at + token.size();
    }
    if (copied == 0)
        return;
    out += QStringView(text).sliced(copied);
    outInserted.insert(outInserted.end(), inserted.begin() + copied, inserted.end());
    text = std::move(out);
    inserted = std::move(outInserted);
}

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsHostNameChar(QChar c)
{
    return IsAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-' || c == u'.'
        || c == u'_';
}

bool IsIpv6LiteralChar(QChar c)
{
    return IsAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' || c == u'.';
}

// An IPv4 address or host name, or "[...]" holding hex digits, colons and dots: nothing that
// can start a port, path, query, fragment or user part of the URL.
bool IsAcceptableHost(const QString& host)
{
    if (host.isEmpty())
        return false;
    if (host.startsWith(u'[')) {
        if (host.size() < 4 || !host.endsWith(u']'))
            return false;
        const QStringView inner = QStringView(host).mid(1, host.size() - 2);
        if (!inner.contains(u':'))
            return false;
        for (QChar c : inner) {
            if (!IsIpv6LiteralChar(c))
                return false;
        }
        return true;
    }
    for (QChar c : host) {
        if (!IsHostNameChar(c))
            return false;
    }
    return true;
}

// Digits only, 1 to 65535, without a leading zero: "04567" would name the device's HTTPS port
// while selecting plain HTTP, and the body would go out in clear.
bool IsAcceptablePort(const QString& port)
{
    if (port.isEmpty() || port.startsWith(u'0'))
        return false;
    int value = 0;
    for (QChar c : port) {
        if (!IsAsciiDigit(c))
            return false;
        value = value * 10 + (c.unicode() - u'0');
        if (value > 65535)
            return false;
    }
    return value >= 1;
}

QString Quoted(const QString& text)
{
    return u'"' + JsonStringBody(text) + u'"';
}

} // namespace

QString EndpointTemplate(Endpoint endpoint)
{
    const QString base = QStringLiteral("##HP##://##IPADRES##:##PORT##/");
    switch (endpoint) {
    case Endpoint::Pairing:
        return base + QStringLiteral("Pairing");
    case Endpoint::CompleteSale:
        return base + QStringLiteral("CompleteSale");
    case Endpoint::CancelSale:
        return base + QStringLiteral("CancelSale");
    case Endpoint::QueryReport:
        return base + QStringLiteral("QueryReport");
    case Endpoint::PerformBatchEod:
        return base + QStringLiteral("PerformBatchEod");
    case Endpoint::RebootDevice:
        return base + QStringLiteral("RebootDevice");
    case Endpoint::PaymentMediators:
        return base + QStringLiteral("PaymentMediators");
    }
    return base;
}

QString ExpandUrl(const QString& urlTemplate, const DeviceFields& fields)
{
    const QString scheme = fields.cbPort == u"4567" ? QStringLiteral("https") : QStringLiteral("http");
    QString url = urlTemplate;
    std::vector<bool> inserted(size_t(url.size()), false);
    ReplaceOriginal(url, inserted, u"##HP##", scheme);
    ReplaceOriginal(url, inserted, u"##IPADRES##", fields.eIpAdres);
    ReplaceOriginal(url, inserted, u"##PORT##", fields.cbPort);
    return url;
}

std::optional<QString> CheckDeviceAddress(const DeviceFields& fields)
{
    if (!IsAcceptableHost(fields.eIpAdres))
        return QStringLiteral("The device IP address %1 is not valid. Enter an IPv4 address, a host name or an "
                              "IPv6 address in square brackets.")
            .arg(Quoted(fields.eIpAdres));
    if (!IsAcceptablePort(fields.cbPort))
        return QStringLiteral("The device port %1 is not valid. Enter a number from 1 to 65535 without leading zeros.")
            .arg(Quoted(fields.cbPort));
    return std::nullopt;
}

} // namespace orvento
