#include "operations/JobRefusal.h"

#include "device/DeviceReply.h"
#include "jobs/JobFile.h"
#include "jobs/JobFileKeys.h"
#include "operations/DeviceText.h"

namespace orvento {

QString RefusalLogLine(const QString& fileName, const JobRefusal& refusal)
{
    return QStringLiteral("HATA : ") + fileName + QStringLiteral(": ") + refusal.Message;
}

void WriteRefusal(JobFile& job, RefusedBy source, const QString& code, const QString& message)
{
    job.WriteString(JobFileKeys::Hata, JobFileKeys::Kaynak,
        source == RefusedBy::Device ? QStringLiteral("Cihaz") : QStringLiteral("Orvento"));
    job.WriteString(JobFileKeys::Hata, JobFileKeys::Kod, FileSafeDeviceText(code));
    job.WriteString(JobFileKeys::Hata, JobFileKeys::Mesaj, FileSafeDeviceText(message));
}

void WriteDeviceRefusal(JobFile& job, const JsonValue& reply)
{
    QString code;
    QString message;
    TryGetText(reply, u"ErrorCode", code);
    TryGetText(reply, u"Message", message);
    WriteRefusal(job, RefusedBy::Device, code, message);
}

} // namespace orvento
