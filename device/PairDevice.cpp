/*
 * Saves the device fields, logs a timestamped banner and, unless Baglandi is already set, posts
 * the bare transaction handle to the pairing endpoint, setting Baglandi from whether the reply
 * reports an error.
 */
#include "device/PairDevice.h"

#include "app/ActivityLog.h"
#include "device/DeviceLink.h"
#include "device/DeviceReply.h"
#include "device/PostJson.h"
#include "device/TransactionHandle.h"

namespace orvento {

void PairDevice(DeviceLink& link)
{
    OperatorPort& port = link.Port();
    link.Settings().SaveDeviceFields(link.Fields());
    WriteLog(port, QString());
    WriteLog(port,
        QStringLiteral("---------------- ") + LogTimeStamp(link.GetClock().Now(), link.Regional.TimeSeparator)
            + QStringLiteral(" ----------------"));
    WriteLog(port, QString());
    WriteLog(port, QStringLiteral("----------------Eşleşme Json Gönderildi ----------------"));
    // The fields and banner are written even when the link is already paired; only the request is
    // skipped.
    if (link.Baglandi)
        return;

    // The handle comes back with the root object open; the '}' closes it, so the body holds the
    // handle alone.
    const QString body = BuildTransactionHandle(link, false) + u'}';
    const DeviceReply reply = DeviceReply::Parse(PostJson(link, Endpoint::Pairing, body));
    const JsonValue& root = reply.Root();

    if (ReplyHasError(root, link.Regional)) {
        WriteErrorLines(port, root, QStringLiteral("----------------Eşleşmede Hata Alındı ----------------"));
        link.Baglandi = false;
        return;
    }

    WriteLog(port, QStringLiteral("PAVO :") + link.Fields().eATKodu + QStringLiteral(" Cihazla Eşleşildi"));
    link.Baglandi = true;
}

} // namespace orvento
