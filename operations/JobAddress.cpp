/*
 * Reads a job's device from [YazarKasa] and decides whether that device may replace the saved one.
 * CheckJobAddress runs the address check on IP and Port first, then refuses an empty serial number
 * or one holding a control character; every refusal has the code ADRES.
 */
#include "operations/JobAddress.h"

#include "device/EndpointTemplates.h"
#include "device/JsonStringBody.h"
#include "jobs/JobFile.h"
#include "jobs/JobFileKeys.h"

#include <algorithm>

namespace orvento {

DeviceFields JobDeviceFields(const JobFile& job)
{
    return DeviceFields { job.ReadString(JobFileKeys::YazarKasa, JobFileKeys::SeriNo),
        job.ReadString(JobFileKeys::YazarKasa, JobFileKeys::Port),
        job.ReadString(JobFileKeys::YazarKasa, JobFileKeys::IP) };
}

std::optional<JobRefusal> CheckJobAddress(const DeviceFields& fields)
{
    const QString code = QStringLiteral("ADRES");
    if (const std::optional<QString> problem = CheckDeviceAddress(fields))
        return JobRefusal { code, *problem };
    // This runs after the address check, so a job with both a bad address and an empty SeriNo is
    // refused for its address.
    if (fields.eATKodu.isEmpty())
        return JobRefusal { code, QStringLiteral("The device serial number (SeriNo) is empty.") };
    // The serial number goes into every request body and into Ayar.ini's lines.
    if (std::ranges::any_of(fields.eATKodu, [](QChar c) { return c.category() == QChar::Other_Control; }))
        return JobRefusal { code,
            QStringLiteral("The device serial number \"%1\" holds a control character.")
                .arg(JsonStringBody(fields.eATKodu)) };
    return std::nullopt;
}

QString DeviceAddressText(const DeviceFields& fields)
{
    // The fields are passed as IP, port and serial number to fill %1, %2 and %3.
    return QStringLiteral("%1:%2 (%3)").arg(fields.eIpAdres, fields.cbPort, fields.eATKodu);
}

} // namespace orvento
