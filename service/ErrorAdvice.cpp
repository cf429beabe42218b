/*
 * Turns an error's fixed message text into Turkish advice for the shop: a short reason and a
 * paragraph saying what to check next. Advise tests the message against known prefixes in a fixed
 * order and returns the first match, filling in the device's address, its serial number or the job
 * file's name. Any message that matches nothing gets a generic unexpected-error advice. AdviceFor
 * first turns the job path into a quoted file name and then hands it to Advise. ServiceStoppedNote
 * builds the extra paragraph shown when the error stopped the automatic service.
 */
#include "service/ErrorAdvice.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace orvento {
namespace {

// The match is exact and case-sensitive, and only at the very start of the message. So "REST
// request failed: The device's reply is larger" never reaches the plain "The device's reply is"
// case.
bool Starts(const QString& message, const char* prefix)
{
    return message.startsWith(QLatin1String(prefix));
}

// Joins eIpAdres and cbPort with a colon exactly as the fields hold them, unchecked. The
// invalid-address advice therefore shows the operator the bad value itself.
QString Address(const DeviceFields& device)
{
    return device.eIpAdres + u':' + device.cbPort;
}

// "(192.168.1.121:4567, seri no AT0000124707)"
QString DeviceNamed(const DeviceFields& device)
{
    return QStringLiteral("(%1, seri no %2)").arg(Address(device), device.eATKodu);
}

// The path the fixed texts "Cannot open file \"...\"" and "Cannot create file \"...\"" name.
QString QuotedPath(const QString& message)
{
    // Takes the text between the first double quote and the first quote followed by ". ". For
    // example, Cannot open file "C:\a\b.ini". Access is denied gives C:\a\b.ini.
    const qsizetype open = message.indexOf(u'"');
    const qsizetype close = message.indexOf(QLatin1String("\". "), open + 1);
    // With no opening quote (open is -1) or no closing quote-period-space (close is -1), the
    // result is empty and the advice names no path.
    return open >= 0 && close > open ? message.mid(open + 1, close - open - 1) : QString();
}

// jobName arrives already quoted, or empty for the operator's own requests. Each branch returns at
// once, so a message gets at most one advice.
ErrorAdvice Advise(const QString& message, const DeviceFields& device, const QString& jobName)
{
    const QString named = DeviceNamed(device);
    // This case names only the address, not the serial number, since no device may have answered
    // at all.
    if (Starts(message, "REST request failed: Execution of request terminated with unknown error"))
        return { QStringLiteral("yazarkasaya bağlanılamadı"),
            QStringLiteral("Yazarkasaya bağlanılamadı (%1). Cihaz açık mı, ağ kablosu takılı mı, IP adresi doğru mu? "
                           "Cihaz bir satışın ortasındaysa ekranını kontrol edin; sonra işlemi yeniden deneyin.")
                .arg(Address(device)) };
    if (Starts(message, "REST request failed: The device's reply is larger"))
        return { QStringLiteral("yazarkasa yanıtı çok büyük"),
            QStringLiteral("Yazarkasadan %1 gelen yanıt olağandışı büyük. Adreste başka bir cihaz olabilir; IP "
                           "adresini ve portu kontrol edin.")
                .arg(named) };
    if (Starts(message, "REST request failed: The device redirected"))
        return { QStringLiteral("yazarkasa isteği yönlendirdi"),
            QStringLiteral("Yazarkasa %1 isteği başka bir adrese yönlendirdi; oraya hiçbir şey gönderilmedi. Adreste "
                           "yazarkasa yerine bir modem ya da ağ aygıtı cevap veriyor olabilir; IP adresini ve portu "
                           "kontrol edin.")
                .arg(named) };
    // The pattern is static, so it is compiled once. It matches a status line at the very start,
    // such as "HTTP/1.1 500 ...", and captures 500 for both the reason and the explanation.
    static const QRegularExpression status(QStringLiteral("^HTTP/\\S+ (\\d+)"));
    if (const QRegularExpressionMatch m = status.match(message); m.hasMatch())
        return { QStringLiteral("yazarkasa hata verdi (HTTP %1)").arg(m.captured(1)),
            QStringLiteral("Yazarkasa %1 isteği işleyemedi (HTTP %2). Cihazı yeniden başlatıp işlemi tekrar deneyin; "
                           "hata sürerse yazarkasanın teknik servisine bildirin.")
                .arg(named, m.captured(1)) };
    if (Starts(message, "The device's reply is"))
        return { QStringLiteral("yazarkasa yanıtı okunamadı"),
            QStringLiteral("%1 adresinden gelen yanıt yazarkasa yanıtı değil. Bu adreste yazarkasa yerine başka bir "
                           "cihaz ya da bir ağ sayfası cevap veriyor olabilir; IP adresini ve portu kontrol edin.")
                .arg(Address(device)) };
    if (Starts(message, "Invalid class typecast"))
        return { QStringLiteral("yazarkasa yanıtı beklenen biçimde değil"),
            QStringLiteral("Yazarkasanın %1 yanıtı beklenen biçimde değil. Cihazın işlemi yapıp yapmadığını "
                           "ekranından ya da fişinden kontrol edin; hata sürerse yazarkasanın teknik servisine "
                           "bildirin.")
                .arg(named) };
    // Both conditions must hold: the prefix at the start and "different certificate" anywhere in
    // the text. The serial number fills both %2 places.
    if (Starts(message, "The payment recorder ") && message.contains(QLatin1String("different certificate")))
        return { QStringLiteral("yazarkasa sertifikası değişti"),
            QStringLiteral("%1 adresinde kayıtlı yazarkasa (seri no %2) yerine başka bir cihaz cevap veriyor; "
                           "hiçbir şey gönderilmedi. Cihaz gerçekten değiştirildiyse, yetkili kişi Ayar.ini "
                           "dosyasının [Sertifika] bölümünden %2 satırını silerek yeni cihazı kabul edebilir. "
                           "Değiştirilmediyse ağa yetkisiz bir cihaz bağlanmış olabilir: bildirin.")
                .arg(Address(device), device.eATKodu) };
    // An empty jobName means the address came from the window's fields, so the advice points
    // there. Otherwise it points at the job file's [YazarKasa] section.
    if (Starts(message, "The device IP address") || Starts(message, "The device port"))
        return { QStringLiteral("cihaz adresi geçersiz"),
            jobName.isEmpty()
                ? QStringLiteral("Soldaki IP adresi ya da port alanı geçersiz (%1). Alanı düzeltip işlemi yeniden "
                                 "deneyin.")
                      .arg(Address(device))
                : QStringLiteral("%1 iş dosyasının [YazarKasa] bölümündeki IP ya da Port değeri geçersiz (%2). "
                                 "Arka ofis programında cihaz adresini düzeltin ve işi yeniden gönderin.")
                      .arg(jobName, Address(device)) };
    // Without a job file the sentence starts with a generic "Dosya" instead of the file's name.
    if (Starts(message, "No mapping for the Unicode character"))
        return { QStringLiteral("iş dosyası UTF-8 değil"),
            QStringLiteral("%1 UTF-8 olarak kaydedilmemiş (örneğin Türkçe harfler başka bir kod sayfasıyla ya da "
                           "UTF-16 olarak yazılmış). Arka ofis programı iş dosyalarını UTF-8 yazmalı; dosyayı tavro "
                           "klasöründen kaldırın ya da UTF-8 olarak yeniden kaydedin.")
                .arg(jobName.isEmpty() ? QStringLiteral("Dosya") : QStringLiteral("%1 iş dosyası").arg(jobName)) };
    // The path comes from QuotedPath, so a message without the quoted form yields advice with no
    // path in it.
    if (Starts(message, "Cannot create file"))
        return { QStringLiteral("dosya yazılamadı"),
            QStringLiteral("%1 yazılamadı. Dosya salt okunur olabilir, başka bir program açık tutuyor olabilir ya da "
                           "disk dolu olabilir. Dosyayı kapatın ya da yazılabilir yapın, sonra yeniden deneyin.")
                .arg(QuotedPath(message)) };
    if (Starts(message, "Cannot open file"))
        return { QStringLiteral("dosya okunamadı"),
            QStringLiteral("%1 okunamadı. Başka bir program dosyayı yazmak için açık tutuyor olabilir ya da "
                           "dosyaya erişim izni yok. Dosyayı kapatın, sonra yeniden deneyin.")
                .arg(QuotedPath(message)) };
    // The path is everything after the prefix, whose length qstrlen counts, so any text following
    // the path stays in it.
    if (Starts(message, "Unable to write to "))
        return { QStringLiteral("dosya yazılamadı"),
            QStringLiteral("%1 yazılamadı. Dosya salt okunur olabilir, klasöre yazma izni olmayabilir ya da disk "
                           "dolu olabilir; nedeni günlükte bir önceki satırdadır. Sorunu giderip yeniden deneyin.")
                .arg(message.mid(int(qstrlen("Unable to write to ")))) };
    // Unlike the other cases, this advice names neither the device nor a file.
    if (Starts(message, "İş kaydı yazılamadı"))
        return { QStringLiteral("iş kaydı yazılamadı"),
            QStringLiteral("İş kaydı (IsKaydi.db) yazılamadığı için hiçbir şey gönderilmedi. Disk dolu olabilir ya "
                           "da programın klasörüne yazma izni olmayabilir. Sorunu giderip yeniden deneyin.") };
    // This is the fallback for every unmatched message, including "Unknown error".
    return { QStringLiteral("beklenmeyen hata"),
        QStringLiteral("Beklenmeyen bir hata oluştu; ayrıntı günlüktedir. Sorun sürerse günlük dosyasıyla "
                       "birlikte destek ekibine bildirin.") };
}

// "\"satis3.ini\"", or empty without a job file.
QString JobName(const QString& jobPath)
{
    // QFileInfo drops the directory. The quotes are added here so that callers insert the name as
    // it is.
    return jobPath.isEmpty() ? QString() : u'"' + QFileInfo(jobPath).fileName() + u'"';
}

} // namespace

ErrorAdvice AdviceFor(const QString& message, const DeviceFields& device, const QString& jobPath)
{
    return Advise(message, device, JobName(jobPath));
}

QString ServiceStoppedNote(const QString& jobPath)
{
    // With no job file the note cannot say where the service stopped, so only the plain sentence
    // is used.
    const QString where = jobPath.isEmpty()
        ? QStringLiteral("Otomatik fiş servisi durdu.")
        : QStringLiteral("Otomatik fiş servisi %1 dosyasında durdu; dosya ve arkasındaki işler tavro klasöründe "
                         "bekliyor.")
              .arg(JobName(jobPath));
    // Both variants end with the same instruction to tick the service box again.
    return where
        + QStringLiteral(" Sorunu giderdikten sonra \"TAVRO Otomatik Fiş Servisi\" kutusunu yeniden işaretleyin.");
}

} // namespace orvento
