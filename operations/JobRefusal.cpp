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

QString CountedNotDoneMessage()
{
    return QStringLiteral("Cevap alınamadı; operatör işi yapılmadı saydı (Yapılmadı Say).");
}

void WriteRefusal(JobFile& job, RefusedBy source, const QString& code, const QString& message)
{
    const char* const sources[] = { "Cihaz", "Orvento", "Operator" };
    job.WriteString(JobFileKeys::Hata, JobFileKeys::Kaynak, QString::fromLatin1(sources[int(source)]));
    // Cut as every text of the answer is, so that the answer never makes the file too large to
    // be read back; the log line keeps the whole text.
    job.WriteString(JobFileKeys::Hata, JobFileKeys::Kod, DeviceTextsForFiles::Cut(code));
    job.WriteString(JobFileKeys::Hata, JobFileKeys::Mesaj, DeviceTextsForFiles::Cut(message));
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
