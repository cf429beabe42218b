#include "inbox/InboxPoller.h"

#include "app/ActivityLog.h"
#include "device/DeviceLink.h"
#include "inbox/JobOperations.h"
#include "inbox/JournalledJob.h"
#include "jobs/JobFile.h"
#include "operations/FormatAmount.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace orvento {
namespace {

const QString YazarKasa = QStringLiteral("YazarKasa");

// A half-written file of ours is replaced within moments; one an hour old was left by a crash.
constexpr qint64 TemporaryFileLifeSeconds = 60 * 60;

using Operation = bool (*)(JobOperations&, DeviceLink&, JobFile&);

struct Route {
    const char16_t* Tip;
    Operation Run;
};

// Job types as the back office writes them, compared exactly (Turkish capitals included).
const Route Routes[] = {
    { u"SATIŞ", [](JobOperations& o, DeviceLink& l, JobFile& j) { return o.SendSale(l, j); } },
    { u"İPTAL",
        [](JobOperations& o, DeviceLink& l, JobFile& j) {
            return o.SendCancelSale(l, &j, j.ReadString(YazarKasa, QStringLiteral("SatisNo")));
        } },
    { u"XRAPOR", [](JobOperations& o, DeviceLink& l, JobFile& j) { return o.SendXReport(l, &j); } },
    { u"ZRAPOR", [](JobOperations& o, DeviceLink& l, JobFile& j) { return o.SendZReport(l, &j); } },
    { u"TOPGUNSONU", [](JobOperations& o, DeviceLink& l, JobFile& j) { return o.SendBatchEod(l, &j); } },
    { u"RESTART", [](JobOperations& o, DeviceLink& l, JobFile& j) { return o.SendReboot(l, &j); } },
    { u"ODETIP", [](JobOperations& o, DeviceLink& l, JobFile& j) { return o.RefreshPaymentTypes(l, &j); } },
};

// A text in quotation marks in the log, with its own quotation marks and backslashes escaped.
QString Quoted(QString text)
{
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'"', QStringLiteral("\\\""));
    return u'"' + text + u'"';
}

} // namespace

InboxPoller::InboxPoller(DeviceLink& link, JobOperations& operations)
    : m_link(link)
    , m_operations(operations)
    , m_journal(QDir(link.BaseFolder()).filePath(QString::fromLatin1(Journal::FileName)), link.GetClock())
    , m_pickup(InboxPath(), &link.Settings())
{
}

QString InboxPoller::InboxPath() const
{
    return QDir(m_link.BaseFolder()).filePath(QString::fromLatin1(InboxFolder));
}

InboxPoller::PassReport InboxPoller::RunPass()
{
    PassReport report;
    const QString inbox = InboxPath();
    RemoveOldTemporaries(inbox);

    // Taken once: files that arrive while the pass runs wait for the next one.
    const QStringList files = FileSystem::ListFiles(inbox);
    const QSet<QString> present(files.begin(), files.end());
    m_pickup.BeginPass(present);
    const auto endPass = qScopeGuard([this] { m_pickup.EndPass(); });
    m_lastSeen.removeIf([&](const auto& seen) { return !present.contains(seen.key()); });
    m_busyLogged.removeIf([&](const QString& path) { return !present.contains(path); });

    for (const QString& path : files)
        if (!HandleFile(path, report))
            break;
    return report;
}

bool InboxPoller::HandleFile(const QString& path, PassReport& report)
{
    const std::optional<Stamp> stamp = StampOf(path);
    if (!stamp) { // taken away by the back office since the listing
        Forget(path);
        return true;
    }
    const auto last = m_lastSeen.constFind(path);
    const bool changed = last != m_lastSeen.constEnd() && *last != *stamp;
    m_lastSeen.insert(path, *stamp);
    const Pickup::Verdict verdict = m_pickup.Look(path, changed);
    if (changed || verdict == Pickup::Verdict::Writing) {
        SkipBusy(path, report);
        return true;
    }
    if (verdict == Pickup::Verdict::Quiet) { // written in place lately: taken once it is quiet
        report.Skipped.append(path);
        return true;
    }

    std::optional<JobFile> opened;
    try {
        opened = JobFile::Open(path);
    } catch (const Error& e) {
        if (e.GetKind() != Error::Kind::FileBusy)
            throw;
        SkipBusy(path, report);
        return true;
    }
    m_busyLogged.remove(path);
    JobFile& job = *opened;

    // The window shows the device this job goes to while it is sent.
    m_link.SetFields(DeviceFields { job.ReadString(YazarKasa, QStringLiteral("SeriNo")),
        job.ReadString(YazarKasa, QStringLiteral("Port")), job.ReadString(YazarKasa, QStringLiteral("IP")) });
    if (!m_link.Baglandi)
        m_operations.PairDevice(m_link);

    const QString type = job.ReadString(YazarKasa, QStringLiteral("Tip"));
    const QString name = QFileInfo(path).fileName();
    bool hasError = true;
    bool known = true;
    // A confirmed job was sent already: it is never sent again.
    if (job.ReadInteger(QStringLiteral("Fis"), QStringLiteral("Onay"), 0) == 0) {
        JournalledJob record(m_journal, m_link, JobIdentity { name, job.ReadSha256() }, type);
        bool held = false;
        if (record.Unanswered() && !ResolveUnanswered(record, job, type, hasError, held)) {
            if (held) {
                report.Held = true;
                return false;
            }
        } else {
            known = Dispatch(type, job, record, hasError);
        }
    }

    const QString target = QDir(InboxPath()).filePath(QString::fromLatin1(hasError ? RejectedFolder : DoneFolder));
    // The folder is made when a move finds it missing: looking for it before every job cost two
    // calls to the system for a folder that is there all but once.
    bool moved = FileSystem::MoveWithoutReplace(path, target);
    if (!moved) {
        FileSystem::MakePath(target);
        moved = FileSystem::MoveWithoutReplace(path, target);
    }
    if (!moved) {
        // A file of that name is already there: this one stays and is read again next pass, as
        // we left it, not as a file still being written.
        if (const std::optional<Stamp> after = StampOf(path))
            m_lastSeen.insert(path, *after);
        report.Left.append(path);
        return true;
    }
    Forget(path);
    report.Filed.append(QDir(target).filePath(name));
    if (!known)
        WriteLog(
            m_link.Port(), QStringLiteral("Bilinmeyen iş tipi %1: %2 red klasörüne taşındı.").arg(Quoted(type), name));
    return true;
}

bool InboxPoller::Dispatch(const QString& type, JobFile& job, JournalledJob& record, bool& hasError)
{
    for (const Route& route : Routes) {
        if (type == QStringView(route.Tip)) {
            // The job's exchange is recorded while its operation runs, and only then.
            m_link.SetJournal(&record);
            const auto detach = qScopeGuard([this] { m_link.SetJournal(nullptr); });
            hasError = route.Run(m_operations, m_link, job);
            // The operation has written its result into the job file.
            record.WrittenBack();
            return true;
        }
    }
    // Nothing is sent for a job we do not know; the back office finds it unchanged in red.
    hasError = true;
    return false;
}

bool InboxPoller::ResolveUnanswered(
    JournalledJob& record, JobFile& job, const QString& type, bool& hasError, bool& held)
{
    const Journal::Entry& entry = *record.OpenEntry();
    const QString name = record.Job().FileName;
    QString what = type;
    if (entry.Endpoint == QStringLiteral("CompleteSale"))
        what += QStringLiteral(", ")
            + FormatGroupedTwoDecimals(
                job.ReadFloat(QStringLiteral("Fis"), QStringLiteral("AltToplam"), 0, m_link.Regional.DecimalSeparator),
                m_link.Regional)
            + QStringLiteral(" TL");
    // Nothing is sent on the program's own: the device may have completed the job.
    const UnansweredJobChoice choice = m_link.Port().AskUnansweredJob(
        QStringLiteral("%1 işi (%2) %3 saatinde cihaza gönderildi, cevap alınamadı. Cihaz işlemi tamamlamış olabilir; "
                       "cihazı kontrol edin.")
            .arg(Quoted(name), what, LogTimeStamp(entry.SentAt, m_link.Regional.TimeSeparator)));
    switch (choice) {
    case UnansweredJobChoice::SendAgain:
        WriteLog(m_link.Port(), QStringLiteral("%1: Yeniden Gönder seçildi.").arg(Quoted(name)));
        record.Settle(Journal::CloseReason::Resent);
        return true;
    case UnansweredJobChoice::CountAsNotDone:
        WriteLog(m_link.Port(), QStringLiteral("%1: Yapılmadı Say seçildi.").arg(Quoted(name)));
        job.WriteInteger(QStringLiteral("Fis"), QStringLiteral("Onay"), 0);
        job.Save();
        record.Settle(Journal::CloseReason::CountedNotDone);
        hasError = true;
        return false;
    case UnansweredJobChoice::Hold:
        break;
    }
    WriteLog(m_link.Port(), QStringLiteral("%1: Beklet seçildi; otomatik fiş servisi durduruldu.").arg(Quoted(name)));
    held = true;
    return false;
}

void InboxPoller::SkipBusy(const QString& path, PassReport& report)
{
    report.Skipped.append(path);
    // Once per file, not at every pass while the back office takes its time.
    if (m_busyLogged.contains(path))
        return;
    m_busyLogged.insert(path);
    WriteLog(m_link.Port(),
        QStringLiteral("%1 henüz yazılıyor; sonraki turda alınacak.").arg(Quoted(QFileInfo(path).fileName())));
}

void InboxPoller::Forget(const QString& path)
{
    m_lastSeen.remove(path);
    m_busyLogged.remove(path);
}

std::optional<InboxPoller::Stamp> InboxPoller::StampOf(const QString& path)
{
    // The size asked first: the one look at the file it takes answers the other two as well.
    const QFileInfo info(path);
    const qint64 size = info.size();
    if (!info.exists())
        return std::nullopt;
    return Stamp { size, info.lastModified().toMSecsSinceEpoch() };
}

void InboxPoller::RemoveOldTemporaries(const QString& inbox) const
{
    const QString folder = QDir(inbox).filePath(QString::fromLatin1(FileSystem::TempFolderName));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.lastModified().secsTo(now) > TemporaryFileLifeSeconds)
            QFile::remove(info.filePath());
    }
}

} // namespace orvento
