/*
 * Builds the opening of every request body: the root object with a TransactionHandle carrying the
 * serial number, the clock time, a sequence number and the application id, with the root left
 * open.
 */
#include "device/TransactionHandle.h"

#include "device/DeviceLink.h"
#include "device/JsonStringBody.h"

namespace orvento {

namespace {

QString Padded(int value, int width)
{
    // Zero-pads to the given width in base 10: Padded(7, 2) gives "07", and Padded(42, 3) gives
    // "042".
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

} // namespace

QString BuildTransactionHandle(DeviceLink& link, bool moreMembers)
{
    // The counter is incremented before it is written, so each handle, pairing's included, carries
    // a new number.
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
    // The comma lets the caller append its own members; the caller must still close the root with
    // '}'.
    if (moreMembers)
        handle += u',';
    return handle;
}

} // namespace orvento
