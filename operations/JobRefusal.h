#pragma once

#include <QString>

namespace orvento {

class JobFile;
class JsonValue;

// Why a job was refused, as the log says it and as the back office reads it in the answer.
struct JobRefusal {
    QString Code; // a short code of ours, for a back office that acts on the reason
    QString Message; // the reason in words, as logged after the file's name
};

// The log line of our own refusal of the job file `fileName`: "HATA : <file>: <message>".
QString RefusalLogLine(const QString& fileName, const JobRefusal& refusal);

// Who refused the job: the device, this program before anything was sent, or the operator who
// counted a job without an answer as not done.
enum class RefusedBy { Device, Orvento, Operator };

// [Hata] Kod and Mesaj of a job the operator counted as not done ("Yapılmadı Say").
inline constexpr char CountedNotDoneCode[] = "YAPILMADI";
QString CountedNotDoneMessage();

// Adds the reason to the answer, in a section of its own: [Hata] Kaynak (Cihaz, Orvento or Operator), Kod and
// Mesaj. The back office keeps reading Onay and Sonuc as before; one that ignores sections it does
// not know is unaffected. Texts are made fit for one line and cut to 1,024 characters as every
// device text is. Changes the document only.
void WriteRefusal(JobFile& job, RefusedBy source, const QString& code, const QString& message);
// The device's ErrorCode and Message of a reply that reported an error.
void WriteDeviceRefusal(JobFile& job, const JsonValue& reply);

} // namespace orvento
