#include "operations/PaymentTypes.h"

#include "device/DeviceLink.h"
#include "device/DeviceReply.h"
#include "operations/DeviceCommands.h"
#include "operations/DeviceText.h"
#include "platform/Error.h"
#include "platform/SharedIniFile.h"

#include <QDir>

namespace orvento {

constexpr DeviceCommand PaymentTypesCommand { Endpoint::PaymentMediators, false, u"}", {},
    u"---Ödeme Tipleri Alındı----", &WritePaymentTypes };

void WritePaymentTypes(DeviceLink& link, const JsonValue& reply)
{
    const JsonValue* data = ObjectMember(reply, u"Data");
    const JsonValue* mediators = data ? ArrayMember(*data, u"PaymentMediators") : nullptr;
    if (!mediators)
        return;
    const SharedIniFile ini(QDir(link.BaseFolder()).filePath(QString::fromLatin1(PaymentTypesFileName)));
    // The whole list goes into the file in one write: key by key, a long list took a rewrite of
    // the file and two syncs for every type.
    SharedIniFile::Entries entries;
    entries.reserve(mediators->Elements().size());
    DeviceTextsForFiles texts;
    // Raises "Unable to write to <file>", with the reason for the log, when the file is refused.
    const auto write = [&] {
        ini.WriteStrings(QStringLiteral("ODEMELER"), entries);
        texts.LogCuts(link.Port(), QString::fromLatin1(PaymentTypesFileName));
    };
    try {
        for (const JsonValue& element : mediators->Elements()) {
            const JsonValue& mediator = AsObject(element);
            // A device text must not add lines, keys or sections to the file the back office
            // reads, nor make it larger than a reader takes.
            const QString id = texts.Fit(ValueText(mediator.Find(u"Id"), link.Regional), QStringLiteral("Id"));
            const QString name = texts.Fit(ValueText(mediator.Find(u"Name"), link.Regional), QStringLiteral("Name"));
            entries.emplace_back(QStringLiteral("OdemeTipi_") + QString::number(entries.size()),
                QStringLiteral("[ ") + id + QStringLiteral(" ]  => [ ") + name + QStringLiteral(" ]"));
        }
    } catch (const Error&) {
        // An element of the wrong kind ends the list there; the types before it are written all
        // the same, as they were when each was written on its own.
        write();
        throw;
    }
    write();
}

bool RefreshPaymentTypes(DeviceLink& link, JobFile* job)
{
    return RunDeviceCommand(link, PaymentTypesCommand, job);
}

} // namespace orvento
