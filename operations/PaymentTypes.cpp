#include "operations/PaymentTypes.h"

#include "device/DeviceLink.h"
#include "device/DeviceReply.h"
#include "operations/DeviceCommands.h"
#include "operations/DeviceText.h"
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
    const QString section = QStringLiteral("ODEMELER");
    int position = 0;
    for (const JsonValue& element : mediators->Elements()) {
        const JsonValue& mediator = AsObject(element);
        // A device text must not add lines, keys or sections to the file the back office reads.
        const QString id = FileSafeDeviceText(ValueText(mediator.Find(u"Id"), link.Regional));
        const QString name = FileSafeDeviceText(ValueText(mediator.Find(u"Name"), link.Regional));
        const QString key = QStringLiteral("OdemeTipi_") + QString::number(position++);
        // Raises "Unable to write to <file>", with the reason for the log, when the file is refused.
        ini.WriteString(
            section, key, QStringLiteral("[ ") + id + QStringLiteral(" ]  => [ ") + name + QStringLiteral(" ]"));
    }
}

bool RefreshPaymentTypes(DeviceLink& link, JobFile* job)
{
    return RunDeviceCommand(link, PaymentTypesCommand, job);
}

} // namespace orvento
