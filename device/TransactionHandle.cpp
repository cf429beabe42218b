#include "device/TransactionHandle.h"

#include "device/DeviceLink.h"

#include <rapidjson/writer.h>

namespace orvento {

namespace {

QString Padded(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Fixed digits and separators whatever the user's regional settings are.
QString TransactionDate(const QDateTime& now)
{
    const QDate d = now.date();
    const QTime t = now.time();
    return Padded(d.year(), 4) + u'-' + Padded(d.month(), 2) + u'-' + Padded(d.day(), 2) + u'T' + Padded(t.hour(), 2)
        + u':' + Padded(t.minute(), 2) + u':' + Padded(t.second(), 2) + u'.' + Padded(t.msec(), 3);
}

// The writer's output, byte by byte. RapidJSON's own StringBuffer does arithmetic on a null
// pointer on its first write, which is undefined behaviour.
struct Utf8Sink {
    using Ch = char;
    QByteArray Bytes;
    void Put(char c) { Bytes.append(c); }
    void Flush() { }
};

} // namespace

QString JsonStringBody(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    Utf8Sink sink;
    rapidjson::Writer<Utf8Sink> writer(sink);
    writer.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
    // The writer adds the quotation marks; the caller's text already has its own.
    return QString::fromUtf8(sink.Bytes.mid(1, sink.Bytes.size() - 2));
}

QString BuildTransactionHandle(DeviceLink& link, bool moreMembers)
{
    link.SequenceCounter += 1;
    QString handle = QStringLiteral("{ \"TransactionHandle\": {   \"SerialNumber\": \"");
    handle += JsonStringBody(link.Fields().eATKodu);
    handle += QStringLiteral("\",");
    handle += QStringLiteral("   \"TransactionDate\": \"");
    handle += TransactionDate(link.GetClock().Now());
    handle += QStringLiteral("\",");
    handle += QStringLiteral("   \"TransactionSequence\": ");
    handle += QString::number(link.SequenceCounter, 'f', 0);
    handle += QStringLiteral(",");
    handle += QStringLiteral("   \"Fingerprint\": \"") + QLatin1String(AppId) + u'"';
    handle += QStringLiteral(" }");
    if (moreMembers)
        handle += u',';
    return handle;
}

} // namespace orvento
