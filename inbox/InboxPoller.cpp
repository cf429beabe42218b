#include "inbox/InboxPoller.h"

#include "app/ActivityLog.h"
#include "device/DeviceLink.h"
#include "inbox/JobOperations.h"
#include "inbox/JobOutcome.h"
#include "inbox/JournalledJob.h"
#include "jobs/JobFile.h"
#include "jobs/JobFileKeys.h"
#include "operations/DeviceText.h"
#include "operations/FormatAmount.h"
#include "operations/JobAddress.h"
#include "operations/JobCompleteness.h"
#include "operations/JobRefusal.h"
#include "operations/JobType.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <thread>
#include <utility>

namespace orvento {
namespace {

// A half-written file of ours is replaced within moments; one an hour old was left by a crash.
constexpr qint64 TemporaryFileLifeSeconds = 60 * 60;

// A text in quotation marks in the log, with its own quotation marks and backslashes escaped.
QString Quoted(QString text)
{
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'"', QStringLiteral("\\\""));
    return u'"' + text + u'"';
}

QString FolderFor(bool hasError)
{
    return QString::fromLatin1(hasError ? InboxPoller::RejectedFolder : InboxPoller::DoneFolder);
}

// Carries out the job its type names, through the operations the poller is given.
bool Run(const JobType& type, JobOperations& o, DeviceLink& l, JobFile& j)
{
    using Op = JobType::Operation;
    switch (type.What) {
    case Op::Sale:
        return o.SendSale(l, j);
    case Op::CancelSale:
        return o.SendCancelSale(l, &j, j.ReadString(JobFileKeys::YazarKasa, JobFileKeys::SatisNo));
    case Op::XReport:
        return o.SendXReport(l, &j);
    case Op::ZReport:
        return o.SendZReport(l, &j);
    case Op::BatchEod:
        return o.SendBatchEod(l, &j);
    case Op::Reboot:
        return o.SendReboot(l, &j);
    case Op::PaymentTypes:
        return o.RefreshPaymentTypes(l, &j);
    }
    Q_UNREACHABLE();
    return true;
}

} // namespace

InboxPoller::InboxPoller(DeviceLink& link, JobOperations& operations, Pickup::Ticks ticks)
    : m_link(link)
    , m_operations(operations)
    , m_journal(QDir(link.BaseFolder()).filePath(QString::fromLatin1(Journal::FileName)), link.GetClock())
    , m_pickup(InboxPath(), &link.Settings(), std::move(ticks))
{
    m_journal.SetNotice([this](const QString& line) { WriteLog(m_link.Port(), line); });
}

QString InboxPoller::InboxPath() const
{
    return QDir(m_link.BaseFolder()).filePath(QString::fromLatin1(InboxFolder));
}

InboxPoller::PassReport InboxPoller::RunPass()
{
    PassReport report;
    if (m_stopRequested)
        return report;
    const QString inbox = InboxPath();
    RemoveOldTemporaries(inbox);
    // An answer whose job did not come back under another name in time is filed under the job's
    // name (the journal's catching up files it).
    const qint64 now = m_pickup.Now();
    std::erase_if(m_renamedAway, [&](const RenamedAway& away) { return now - away.Since > RenamedAwayWaitMs; });
    CatchUpJournal();

    // Taken once: files that arrive while the pass runs wait for the next one.
    QStringList unreadable;
    const QStringList files = FileSystem::ListFiles(inbox, &unreadable);
    m_present = QSet<QString>(files.begin(), files.end());
    const QSet<QString>& present = m_present;
    m_pickup.BeginPass(present);
    auto endPass = qScopeGuard([this] { m_pickup.EndPass(); });
    m_lastSeen.removeIf([&](const auto& seen) { return !present.contains(seen.key()); });
    m_busyLogged.removeIf([&](const QString& path) { return !present.contains(path); });
    m_waitLogged.removeIf([&](const QString& path) { return !present.contains(path); });
    m_incompleteLogged.removeIf([&](const QString& path) { return !present.contains(path); });
    // A name that cannot be read cannot be opened or moved either: said once while it is there.
    m_unreadableLogged.removeIf([&](const QString& name) { return !unreadable.contains(name); });
    for (const QString& name : unreadable) {
        if (!m_unreadableLogged.contains(name)) {
            m_unreadableLogged.insert(name);
            WriteLog(m_link.Port(), QStringLiteral("Okunamayan dosya adı tavro klasöründe: ") + name);
        }
    }

    for (const QString& path : files) {
        if (m_stopRequested)
            break;
        try {
            if (!HandleFile(path, report))
                break;
        } catch (Error& e) {
            // The operator is told which job file the service stopped at, and the log (for
            // support too) names it beside the error.
            e.WithJobPath(path);
            e.WithCause(QFileInfo(path).fileName() + QStringLiteral(": ") + e.Message());
            WriteNoteWhenIdle(true);
            throw;
        }
    }
    // What is ready now is known once the pass's own notices are read.
    endPass.dismiss();
    m_pickup.EndPass();
    WriteNoteWhenIdle(report.Held);
    // A job of megabytes leaves hundreds of them free in the heap; the service may rest for hours.
    if (std::exchange(m_largestInPass, 0) > LargeJobBytes)
        ReturnFreeMemory();
    return report;
}

void InboxPoller::WriteNoteWhenIdle(bool stopping)
{
    // The last invoice number is written once a burst: while another job is ready or waits for
    // its quiet period, a later pass writes it. A service that stops writes it now, and a failure
    // then is left to the error that stops it (the note waits for the next pass or the program's
    // end).
    const SettingsStore& settings = m_link.Settings();
    if (!settings.NoteWaiting() || (!stopping && m_pickup.DueInMs()))
        return;
    if (!stopping) {
        settings.WriteNote();
        return;
    }
    try {
        settings.WriteNote();
    } catch (const Error&) {
    }
}

void InboxPoller::CatchUpJournal()
{
    // Nothing is sent before every answer that came in this run is on record.
    while (!m_unrecorded.empty()) {
        const UnrecordedReply& held = m_unrecorded.front();
        m_journal.RecordReply(held.Id, held.Reply, held.State, held.Reason);
        m_unrecorded.erase(m_unrecorded.begin());
    }
    // A job filed with its answer before the journal heard of it (a kill, a power cut or a
    // journal error between the move and the close) is closed now, before a new job of the same
    // name and bytes could be taken for it.
    const QDir inbox(InboxPath());
    for (const Journal::Entry& entry : m_journal.PendingWriteBacks()) {
        const bool waiting = std::ranges::any_of(
            m_renamedAway, [&](const RenamedAway& away) { return away.Entry == entry.Id; });
        if (waiting) // its job may still come back under another name
            continue;
        const FileSystem::ReadResult filed
            = FileSystem::Read(inbox.filePath(entry.Folder + u'/' + entry.Job.FileName), JobFile::MaxWrittenBackSize);
        const bool filedOurs = filed.State == FileSystem::Status::Ok
            && QCryptographicHash::hash(filed.Bytes, QCryptographicHash::Sha256) == entry.WrittenSha256;
        if (entry.Current == Journal::State::Filing) {
            // The job was replaced by its answer before this record: whatever else is under its name
            // now (its bytes as dropped among them) is a new job. Only the answer itself, still in
            // the inbox or kept beside the folder, is left to file.
            const QString keptAnswer = KeptAnswerOf(entry.Id, entry.Folder);
            if (!filedOurs && !keptAnswer.isEmpty()) {
                FileKeptAnswer(entry, keptAnswer);
                continue;
            }
            const FileSystem::ReadResult left
                = FileSystem::Read(inbox.filePath(entry.Job.FileName), JobFile::MaxWrittenBackSize);
            const bool answerInInbox = left.State == FileSystem::Status::Ok
                && QCryptographicHash::hash(left.Bytes, QCryptographicHash::Sha256) == entry.WrittenSha256;
            const bool undecided = left.State == FileSystem::Status::Busy || left.State == FileSystem::Status::Failed;
            if (filedOurs || (!answerInInbox && !undecided))
                CloseFiled(entry.Id, entry.Reason.value_or(Journal::CloseReason::WrittenBack), entry.Folder);
            continue;
        }
        // The job's file vanished during its exchange and did not come back under another name in
        // this run: its answer, kept beside the folder, is filed under the job's name, unless the
        // job is back under that name as it was read, to take its answer again.
        // A file there that cannot be read now may be the job itself: nothing is decided until it can.
        const QString kept = KeptAnswerOf(entry.Id, entry.Folder);
        if (!filedOurs && !kept.isEmpty()) {
            const FileSystem::ReadResult back = FileSystem::Read(inbox.filePath(entry.Job.FileName));
            if (back.State == FileSystem::Status::Missing
                || (back.State == FileSystem::Status::Ok
                    && QCryptographicHash::hash(back.Bytes, QCryptographicHash::Sha256) != entry.Job.Sha256))
                FileKeptAnswer(entry, kept);
            continue;
        }
        // Gone from the inbox without our answer in its folder: the back office took it away.
        if (filedOurs || !QFileInfo::exists(inbox.filePath(entry.Job.FileName)))
            m_journal.Close(entry.Id, entry.Reason.value_or(Journal::CloseReason::WrittenBack));
    }
}

QString InboxPoller::KeptAnswerFolder(qint64 entry, const QString& folder) const
{
    // A folder of its own, named after its journal entry, so that no other job's answer and no
    // clearing of old temporaries can take its place.
    return QDir(InboxPath()).filePath(
        QStringLiteral("%1/%2/bekleyen-%3").arg(folder, QString::fromLatin1(FileSystem::TempFolderName)).arg(entry));
}

void InboxPoller::AwaitRenamed(
    qint64 entry, const QString& path, const QByteArray& sha256, const QString& folder, const QByteArray& bytes)
{
    const QString name = QFileInfo(path).fileName();
    // On the disk before the wait begins: a stop meanwhile still files it under the job's name.
    const QString kept = KeepAnswer(entry, folder, name, bytes);
    if (kept.isEmpty())
        throw Error(QStringLiteral("%1 cevap beklenirken tavro klasöründen kaldırıldı ve cevabı %2 klasörüne "
                                   "yazılamadı.")
                        .arg(Quoted(name), folder));
    Forget(path);
    m_renamedAway.push_back({ entry, name, sha256, m_present, m_pickup.Now() });
    WriteLog(m_link.Port(),
        QStringLiteral("%1 cevap beklenirken tavro klasöründen kaldırıldı; aynı içerikle başka adla gelirse cevabı ona "
                       "uygulanacak, gelmezse %2 klasörüne yazılacak.")
            .arg(Quoted(name), folder));
}

void InboxPoller::CloseFiled(qint64 entry, Journal::CloseReason reason, const QString& folder)
{
    m_journal.Close(entry, reason);
    // A copy of the answer kept for it is of no use any more.
    QDir(KeptAnswerFolder(entry, folder)).removeRecursively();
}

QString InboxPoller::KeptAnswerOf(qint64 entry, const QString& folder) const
{
    // Under the name the job had when its answer was kept, which its entry may since have left.
    const QDir place(KeptAnswerFolder(entry, folder));
    const QStringList kept = place.entryList(QDir::Files | QDir::Hidden);
    return kept.isEmpty() ? QString() : place.filePath(kept.first());
}

QString InboxPoller::KeepAnswer(qint64 entry, const QString& folder, const QString& name, const QByteArray& bytes) const
{
    const QString kept = QDir(KeptAnswerFolder(entry, folder)).filePath(name);
    if (!FileSystem::MakePath(QFileInfo(kept).path())
        || FileSystem::Replace(kept, bytes, FileSystem::Durability::ContentAndName).State != FileSystem::Status::Ok)
        return {};
    return kept;
}

std::optional<QString> InboxPoller::AdoptRenamed(const QString& path, const QByteArray& sha256)
{
    const qint64 now = m_pickup.Now();
    const auto away = std::ranges::find_if(m_renamedAway, [&](const RenamedAway& candidate) {
        return candidate.Sha256 == sha256 && !candidate.Present.contains(path)
            && now - candidate.Since <= RenamedAwayWaitMs;
    });
    if (away == m_renamedAway.end())
        return std::nullopt;
    // The entry is the new file's before anything is written into it: its write-back and filing
    // are then found under the new name whatever happens next. The kept copy stays until the new
    // file's answer is filed: a stop before that still files it.
    m_journal.Renamed(away->Entry, QFileInfo(path).fileName());
    const QString oldName = away->Name;
    m_renamedAway.erase(away);
    return oldName;
}

void InboxPoller::FileKeptAnswer(const Journal::Entry& entry, const QString& kept)
{
    const QString name = QFileInfo(kept).fileName(); // the job's name when its answer was kept
    // From here on the job's bytes under its name are a new job: its answer is on its way to the folder.
    if (entry.Current != Journal::State::Filing)
        m_journal.RecordFiling(entry.Id);
    if (!FileSystem::MoveWithoutReplace(
            kept, QDir(InboxPath()).filePath(entry.Folder), FileSystem::Durability::ContentAndName)) {
        if (!m_keptWaitLogged.contains(kept)) {
            m_keptWaitLogged.insert(kept);
            WriteLog(m_link.Port(),
                QStringLiteral("%1 %2 klasöründe aynı adlı dosya olduğu için bekliyor.").arg(Quoted(name), entry.Folder));
        }
        return;
    }
    m_keptWaitLogged.remove(kept);
    m_journal.Reached("filed");
    CloseFiled(entry.Id, entry.Reason.value_or(Journal::CloseReason::WrittenBack), entry.Folder);
    WriteLog(m_link.Port(), QStringLiteral("%1 cevabı %2 klasörüne yazıldı.").arg(Quoted(name), entry.Folder));
    WriteLog(m_link.Port(), JobSummaryLine(name, entry.Type, entry.Folder, entry.Filed, m_link.Regional));
}

bool InboxPoller::HandleFile(const QString& path, PassReport& report)
{
    const std::optional<Pickup::Stamp> stamp = Pickup::StampOf(path);
    if (!stamp) { // taken away by the back office since the listing
        Forget(path);
        return true;
    }
    m_largestInPass = std::max(m_largestInPass, stamp->Size);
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

    const QString name = QFileInfo(path).fileName();
    std::optional<JobFile> opened;
    try {
        // Our own answer may be larger than a job may be: it is read all the same.
        opened = JobFile::Open(path, [&](const QByteArray& sha256) {
            return m_journal.FindWriteBack(JobIdentity { name, sha256 }).has_value();
        });
    } catch (const Error& e) {
        if (e.GetKind() != Error::Kind::FileBusy)
            throw;
        SkipBusy(path, report);
        return true;
    }
    m_busyLogged.remove(path);
    JobFile& job = *opened;

    // Our own answer, written back before the job could be filed: it goes where that answer
    // says, and is never read as a job again, whatever its Onay.
    if (const std::optional<Journal::Entry> ours = m_journal.FindWriteBack(JobIdentity { name, job.ReadSha256() })) {
        if (ours->Current != Journal::State::Filing)
            m_journal.RecordFiling(ours->Id);
        if (File(path, ours->Folder, true, report)) {
            m_journal.Reached("filed");
            m_journal.Close(ours->Id, ours->Reason.value_or(Journal::CloseReason::WrittenBack));
            WriteLog(m_link.Port(), JobSummaryLine(name, ours->Type, ours->Folder, ours->Filed, m_link.Regional));
        }
        return true;
    }

    if (HandleOwnAnswer(path, job, report))
        return true;
    if (WaitsToBeComplete(path, job, report))
        return true;

    // The job's file came back under this name while its answer waited: the answer is this file's.
    const std::optional<QString> renamedFrom = AdoptRenamed(path, job.ReadSha256());

    const QString type = job.ReadString(JobFileKeys::YazarKasa, JobFileKeys::Tip);
    const JobType* route = FindJobType(type);
    bool hasError = true;
    // A confirmed job was sent already: it is never sent again. Nothing is sent for a job we do
    // not know; the back office finds it unchanged in red.
    const bool confirmed = job.ReadInteger(JobFileKeys::Fis, JobFileKeys::Onay, 0) != 0;

    // The job's device becomes the saved device only when it can be used: a job without a usable
    // address is refused (or filed as it came) with the shop's device left as it was.
    const DeviceFields device = JobDeviceFields(job);
    const std::optional<JobRefusal> badAddress = CheckJobAddress(device);
    if (badAddress && route && !confirmed) {
        WriteLog(m_link.Port(), RefusalLogLine(name, *badAddress));
        job.WriteInteger(JobFileKeys::Fis, JobFileKeys::Onay, 0);
        WriteRefusal(job, RefusedBy::Orvento, badAddress->Code, badAddress->Message);
        WriteBackUnsent(path, job, JobIdentity { name, job.ReadSha256() }, true, report);
        return true;
    }
    if (!badAddress) {
        if (device != m_link.Fields())
            WriteLog(m_link.Port(),
                QStringLiteral("Cihaz adresi iş dosyasından değişti: %1 → %2")
                    .arg(DeviceAddressText(m_link.Fields()), DeviceAddressText(device)));
        // The window shows the device this job goes to while it is sent.
        m_link.SetFields(device);
        if (!m_link.Baglandi)
            m_operations.PairDevice(m_link);
    }

    if (route && !confirmed) {
        JournalledJob record(m_journal, m_link, JobIdentity { name, job.ReadSha256() }, type,
            route->Kind != JobType::Effect::Query, m_unrecorded);
        record.SetAmount(SaleAmountOf(job, type, m_link.Regional));
        if (renamedFrom)
            record.SetRenamedFrom(*renamedFrom);
        // An answer being written back is this file's now (back under its own name as it was
        // read, or taken under a new one): it waits for no other file any more. A copy kept of it
        // goes once this file's answer is filed.
        if (const std::optional<Journal::Entry>& open = record.OpenEntry();
            open && open->Current == Journal::State::WritingBack)
            std::erase_if(m_renamedAway, [&](const RenamedAway& away) { return away.Entry == open->Id; });
        job.HoldWriteBack();
        // One attempt, one answer: what an earlier attempt wrote never stays beside the new outcome.
        job.RemoveSections({ JobFileKeys::Sonuc, JobFileKeys::Hata, JobFileKeys::Elle });
        m_takenInPlace.reset();
        if (route->What == JobType::Operation::Sale && !record.OpenEntry() && m_pickup.WrittenInPlace(path)) {
            if (RefusedAsGrown(path, job, record, report))
                return true;
        }
        Resolution resolution = Resolution::Send;
        if (record.Unanswered()) {
            resolution = ResolveUnanswered(record, job, type, hasError);
        } else if (record.SettledBefore()) {
            if (renamedFrom)
                record.LogApplied(record.OpenEntry()->SentAt);
            ApplySettlement(record, job, *record.OpenEntry()->Reason, record.OpenEntry()->Settlement, hasError);
            resolution = Resolution::Settled;
        }
        if (resolution == Resolution::Send)
            resolution = Dispatch(*route, job, record, hasError);
        if (resolution == Resolution::Held) {
            // Once a job: each later "Beklet" for it is logged as such, and the summary would only
            // repeat itself for support following the job.
            if (const std::optional<Journal::Entry>& open = record.OpenEntry();
                !open || !m_unansweredLogged.contains(open->JobId)) {
                WriteLog(m_link.Port(), UnansweredSummaryLine(name, type, record.Amount(), m_link.Regional));
                if (open)
                    m_unansweredLogged.insert(open->JobId);
            }
            report.Held = true;
            return false;
        }
        if (job.WriteBackRequested()) {
            WriteBackAndFile(path, job, &record, hasError, report);
            return true;
        }
    }

    const QString folder = FolderFor(hasError);
    if (!File(path, folder, false, report))
        return true;
    if (route && !confirmed) { // an answer that wrote nothing into the file
        WriteLog(m_link.Port(),
            JobSummaryLine(name, type, folder, FiledOutcome(job, type, m_link.Regional), m_link.Regional));
        return true;
    }
    if (!route && !confirmed)
        WriteLog(
            m_link.Port(), QStringLiteral("Bilinmeyen iş tipi %1: %2 red klasörüne taşındı.").arg(Quoted(type), name));
    // Filed as it came: the reason is in the journal only, so that the history answers for it.
    Journal::Outcome outcome = confirmed ? AlreadyConfirmedOutcome() : UnknownTypeOutcome();
    outcome.Amount = SaleAmountOf(job, type, m_link.Regional);
    m_journal.RecordNotSent(JobIdentity { name, job.ReadSha256() }, type, folder, outcome);
    WriteLog(m_link.Port(), JobSummaryLine(name, type, folder, outcome, m_link.Regional));
    return true;
}

InboxPoller::Resolution InboxPoller::Dispatch(const JobType& route, JobFile& job, JournalledJob& record, bool& hasError)
{
    for (;;) {
        try {
            // The job's exchange is recorded while its operation runs, and only then.
            m_link.SetJournal(&record);
            const auto detach = qScopeGuard([this] { m_link.SetJournal(nullptr); });
            hasError = Run(route, m_operations, m_link, job);
            return Resolution::Settled;
        } catch (const Error& e) {
            // An answer the operation cannot apply is no answer: never replayed into the same error.
            if (e.GetKind() == Error::Kind::UnreadableReply && record.AnsweredEntry())
                record.ReplyNotApplicable();
            // A sale that may have been completed goes to the operator at once; the box the
            // failure would bring first would only hide the question.
            if (route.Kind != JobType::Effect::Sale || !record.SentWithoutAnswer())
                throw;
            if (e.CauseLines().isEmpty())
                WriteLog(m_link.Port(), QStringLiteral("Neden: ") + e.Message());
            for (const QString& line : e.CauseLines())
                WriteLog(m_link.Port(), line);
        }
        record.Refresh();
        const Resolution resolution = ResolveUnanswered(record, job, route.Tip.toString(), hasError);
        if (resolution != Resolution::Send)
            return resolution;
    }
}

InboxPoller::Resolution InboxPoller::ResolveUnanswered(
    JournalledJob& record, JobFile& job, const QString& type, bool& hasError)
{
    const Journal::Entry& entry = *record.OpenEntry();
    const QString name = record.Job().FileName;
    UnansweredJob asked { entry.Id, entry.JobId ? entry.JobId : entry.Id, name, type, {}, entry.SentAt, {} };
    QString what = type;
    QString check;
    if (entry.Endpoint == QStringLiteral("CompleteSale")) {
        asked.Amount = FormatGroupedTwoDecimals(
            job.ReadFloat(JobFileKeys::Fis, JobFileKeys::AltToplam, 0, m_link.Regional.DecimalSeparator),
            m_link.Regional);
        what += QStringLiteral(", ") + asked.Amount + QStringLiteral(" TL");
        // A check, not a verdict: the PC's clock is not the device's, and equal amounts are common.
        check = QStringLiteral("\nCihazdaki son fişin saati yaklaşık %1 ve tutarı %2 TL ise bu satış tamamlanmış olabilir; "
                               "fişteki ürünleri karşılaştırın.")
                    .arg(entry.SentAt.toString(QStringLiteral("HH'%1'mm").arg(m_link.Regional.TimeSeparator)),
                        asked.Amount);
    }
    // A job the operator sent again may have left a receipt at each attempt: the question says so,
    // so that it never reads like the first one with only the time changed.
    const Journal::AttemptPlace place = m_journal.PlaceOf(entry);
    if (place.ResentBefore > 0)
        check += QStringLiteral("\nBu, işin %1. gönderimiydi (daha önce Yeniden Gönder seçildi): cihazda bu iş için "
                                "iki ya da daha fazla fiş olabilir.")
                     .arg(place.Number);
    // Nothing is sent on the program's own: the device may have completed the job.
    asked.Text = QStringLiteral("%1 işi (%2) %3 saatinde cihaza gönderildi, cevap alınamadı. Cihaz işlemi tamamlamış "
                                "olabilir; cihazı kontrol edin.")
                     .arg(Quoted(name), what, LogTimeStamp(entry.SentAt, m_link.Regional.TimeSeparator))
        + check;
    const UnansweredJobAnswer answer = m_link.Port().AskUnansweredJob(asked);
    switch (answer.Choice) {
    case UnansweredJobChoice::SendAgain:
        WriteLog(m_link.Port(), QStringLiteral("%1: Yeniden Gönder seçildi.").arg(Quoted(name)));
        record.Resend();
        return Resolution::Send;
    case UnansweredJobChoice::CountAsNotDone:
        WriteLog(m_link.Port(), QStringLiteral("%1: Yapılmadı Say seçildi.").arg(Quoted(name)));
        ApplySettlement(record, job, Journal::CloseReason::CountedNotDone, {}, hasError);
        return Resolution::Settled;
    case UnansweredJobChoice::CompletedOnDevice: {
        const QString invoice = FileSafeDeviceText(answer.InvoiceNo);
        WriteLog(m_link.Port(),
            QStringLiteral("%1: Cihazda tamamlandı seçildi (fatura %2).")
                .arg(Quoted(name), invoice.isEmpty() ? QStringLiteral("-") : invoice));
        ApplySettlement(record, job, Journal::CloseReason::CompletedOnDevice, invoice, hasError);
        return Resolution::Settled;
    }
    case UnansweredJobChoice::Hold:
        break;
    }
    WriteLog(m_link.Port(), QStringLiteral("%1: Beklet seçildi; otomatik fiş servisi durduruldu.").arg(Quoted(name)));
    return Resolution::Held;
}

void InboxPoller::ApplySettlement(
    JournalledJob& record, JobFile& job, Journal::CloseReason reason, const QString& settlement, bool& hasError)
{
    hasError = reason != Journal::CloseReason::CompletedOnDevice;
    if (hasError) {
        job.WriteInteger(JobFileKeys::Fis, JobFileKeys::Onay, 0);
        // The back office and the history read why: the operator's answer, not the device's.
        WriteRefusal(job, RefusedBy::Operator, QString::fromLatin1(CountedNotDoneCode), CountedNotDoneMessage());
    } else if (record.OpenEntry()->Endpoint != QStringLiteral("CompleteSale")) {
        job.WriteInteger(JobFileKeys::Fis, JobFileKeys::Onay, 1);
    } else if (settlement.isEmpty()) {
        // The operator saw the receipt without an invoice number: a sale completed without one.
        job.WriteInteger(JobFileKeys::Fis, JobFileKeys::Onay, 0);
    } else {
        // The result as the device would have given it, with only the number the operator read,
        // and a section of its own saying that it was typed in by hand.
        job.WriteInteger(JobFileKeys::Fis, JobFileKeys::Onay, 1);
        for (const QString& key : { JobFileKeys::SatisID, JobFileKeys::SatisNo, JobFileKeys::SatisGuid,
                 JobFileKeys::FaturaNo, JobFileKeys::FaturaGuid, JobFileKeys::FaturaTipi })
            job.WriteString(JobFileKeys::Sonuc, key, key == JobFileKeys::FaturaNo ? settlement : QString());
        job.WriteString(JobFileKeys::Elle, JobFileKeys::FaturaNo, settlement);
        job.WriteString(JobFileKeys::Elle, JobFileKeys::Zaman,
            LogTimeStamp(m_link.GetClock().Now(), m_link.Regional.TimeSeparator));
    }
    job.Save();
    record.SettledByOperator(reason, settlement);
}

void InboxPoller::WriteBackAndFile(
    const QString& path, JobFile& job, const JournalledJob* record, bool hasError, PassReport& report)
{
    const std::optional<qint64> entry = record ? record->AnsweredEntry() : std::nullopt;
    if (!entry) {
        WriteBackUnsent(path, job, record ? std::optional(record->Job()) : std::nullopt, hasError, report);
        return;
    }
    const QString folder = FolderFor(hasError);
    const QString name = QFileInfo(path).fileName();
    const QString type = job.ReadString(JobFileKeys::YazarKasa, JobFileKeys::Tip);
    const Journal::Outcome outcome = FiledOutcome(job, type, m_link.Regional);
    // The bytes are on record before they replace the job, so that the file holding them is
    // known as this job's answer whatever happens next; the move into the folder reaches the disk
    // before the entry closes. The move syncs the inbox folder, which takes the new content's
    // name to the disk as well.
    const QByteArray bytes = job.ToBytes();
    if (const std::optional<Error>& lost = record->JournalLost()) {
        // The journal is gone for this run: the answer reaches its file and folder, and only then
        // does the service stop.
        job.WriteBytes(bytes);
        m_pickup.WroteBack(path);
        if (File(path, folder, true, report))
            WriteLog(m_link.Port(), JobSummaryLine(name, type, folder, outcome, m_link.Regional));
        throw *lost;
    }
    const Journal::CloseReason reason = record->WriteBackReason();
    m_journal.RecordWriteBack(*entry, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256), folder, reason,
        record->Settlement(), outcome);
    // The back office replaced or rewrote the job while it was answered: its new file is a job
    // of its own and is not overwritten; the answer goes into the folder under the job's name.
    const FileSystem::ReadResult now = FileSystem::Read(path);
    if (now.State == FileSystem::Status::Missing) {
        AwaitRenamed(*entry, path, job.ReadSha256(), folder, bytes);
        return;
    }
    if (now.State != FileSystem::Status::Ok) {
        // Held or unreadable for now: it may still be the job as read. Its answer is kept on the
        // disk, its entry stays open, and the passes to come decide once it can be read.
        if (KeepAnswer(*entry, folder, name, bytes).isEmpty())
            throw Error(QStringLiteral("%1 cevabı %2 klasörüne yazılamadı.").arg(Quoted(name), folder));
        throw Error(QStringLiteral("Cannot open file \"%1\". %2")
                        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), now.ErrorText),
            now.State == FileSystem::Status::Busy ? Error::Kind::FileBusy : Error::Kind::General);
    }
    if (QCryptographicHash::hash(now.Bytes, QCryptographicHash::Sha256) != job.ReadSha256()) {
        const QString target = QDir(InboxPath()).filePath(folder);
        m_journal.RecordFiling(*entry);
        if (!FileSystem::CreateInFolder(target, name, bytes)) {
            // The name is taken in the folder: the answer waits beside it, on the disk, and is filed
            // under the job's name once that is free (at every pass, this run or the next). The new
            // file is a job of its own meanwhile.
            if (KeepAnswer(*entry, folder, name, bytes).isEmpty())
                throw Error(QStringLiteral("%1 cevap beklenirken değiştirildi ve cevabı %2 klasörüne yazılamadı.")
                                .arg(Quoted(name), folder));
            Forget(path);
            WriteLog(m_link.Port(),
                QStringLiteral("%1 cevap beklenirken değiştirildi; yeni dosya ayrı bir iş olarak alınacak, cevabı %2 "
                               "klasöründe aynı adlı dosya olduğu için bekliyor.")
                    .arg(Quoted(name), folder));
            return;
        }
        m_journal.Reached("filed");
        CloseFiled(*entry, reason, folder);
        // The writer was still at it while the sale was at the device: its new file may be this
        // sale grown.
        if (!hasError)
            NoteCompletedInPlace(name);
        Forget(path);
        report.Filed.append(QDir(target).filePath(name));
        WriteLog(m_link.Port(),
            QStringLiteral("%1 cevap beklenirken değiştirildi; cevabı %2 klasörüne yazıldı, yeni dosya ayrı bir iş "
                           "olarak alınacak.")
                .arg(Quoted(name), folder));
        WriteLog(m_link.Port(), JobSummaryLine(name, type, folder, outcome, m_link.Regional));
        return;
    }
    job.WriteBytes(bytes, HeldFileWait(path), FileSystem::Durability::ContentOnly);
    m_pickup.WroteBack(path);
    // Our own write is no change by the back office: a stop before the move finds it as we left it.
    if (const std::optional<Pickup::Stamp> after = Pickup::StampOf(path))
        m_lastSeen.insert(path, *after);
    m_journal.Reached("written-back");
    // Replaced before this record: from here on the job's bytes as dropped are a new job.
    m_journal.RecordFiling(*entry);
    if (File(path, folder, true, report)) {
        m_journal.Reached("filed");
        CloseFiled(*entry, reason, folder);
        WriteLog(m_link.Port(), JobSummaryLine(name, type, folder, outcome, m_link.Regional));
        if (!hasError)
            NoteCompletedInPlace(name);
    }
    m_takenInPlace.reset();
}

void InboxPoller::WriteBackUnsent(const QString& path, JobFile& job, const std::optional<JobIdentity>& recordAs,
    bool hasError, PassReport& report)
{
    // Nothing went to the device (a job we refused): doing it again changes nothing.
    const QString folder = FolderFor(hasError);
    const QString type = job.ReadString(JobFileKeys::YazarKasa, JobFileKeys::Tip);
    const Journal::Outcome outcome = FiledOutcome(job, type, m_link.Regional);
    job.WriteBack(HeldFileWait(path));
    m_pickup.WroteBack(path);
    if (File(path, folder, false, report)) {
        if (recordAs)
            m_journal.RecordNotSent(*recordAs, type, folder, outcome);
        WriteLog(m_link.Port(), JobSummaryLine(QFileInfo(path).fileName(), type, folder, outcome, m_link.Regional));
    }
}

bool InboxPoller::File(const QString& path, const QString& folder, bool durable, PassReport& report)
{
    const QString target = QDir(InboxPath()).filePath(folder);
    const auto move = [&] {
        return FileSystem::Move(path, target,
            durable ? FileSystem::Durability::ContentAndName : FileSystem::Durability::ContentOnly);
    };
    // The folder is made when a move finds it missing: looking for it before every job cost two
    // calls to the system for a folder that is there all but once.
    FileSystem::WriteResult moved = move();
    if (moved.State != FileSystem::Status::Ok) {
        FileSystem::MakePath(target);
        moved = move();
    }
    const QString name = QFileInfo(path).fileName();
    if (moved.State != FileSystem::Status::Ok) {
        // This one stays and is read again next pass, as we left it, not as a file still being written.
        if (const std::optional<Pickup::Stamp> after = Pickup::StampOf(path))
            m_lastSeen.insert(path, *after);
        report.Left.append(path);
        if (!m_waitLogged.contains(path)) {
            m_waitLogged.insert(path);
            WriteLog(m_link.Port(),
                QFileInfo::exists(QDir(target).filePath(name))
                    ? QStringLiteral("%1 %2 klasöründe aynı adlı dosya olduğu için bekliyor.").arg(Quoted(name), folder)
                    : QStringLiteral("%1 %2 klasörüne taşınamadı (%3); bekliyor.")
                          .arg(Quoted(name), folder, moved.ErrorText));
        }
        return false;
    }
    Forget(path);
    report.Filed.append(QDir(target).filePath(name));
    return true;
}

void InboxPoller::NoteCompletedInPlace(const QString& name)
{
    if (!m_takenInPlace)
        return;
    m_takenInPlace->At = m_pickup.Now(); // the window runs from the filing
    m_completedInPlace.insert(name, *m_takenInPlace);
}

bool InboxPoller::HandleOwnAnswer(const QString& path, const JobFile& job, PassReport& report)
{
    const std::optional<Journal::Entry> ours = m_journal.FindWrittenBy(job.ReadSha256());
    if (!ours)
        return false;
    const QString name = QFileInfo(path).fileName();
    if (ours->Folder == QLatin1String(DoneFolder)) {
        // The device completed that job: its answer is never sent again, open entry or closed, under
        // any name.
        if (File(path, ours->Folder, true, report))
            WriteLog(m_link.Port(),
                QStringLiteral("%1 daha önce tamamlanmış bir işin cevabı (%2, %3); cihaza yeniden gönderilmedi, %4 "
                               "klasörüne taşındı.")
                    .arg(Quoted(name), ours->Job.FileName,
                        LogTimeStamp(ours->AnsweredAt.isValid() ? ours->AnsweredAt : ours->SentAt,
                            m_link.Regional.TimeSeparator),
                        ours->Folder));
        return true;
    }
    // An answer the operator counted as not done, back in the inbox after it was filed: whether the
    // device did it is still unknown, so the operator decides, never the program on its own.
    if (ours->Current == Journal::State::Closed && ours->Reason == Journal::CloseReason::CountedNotDone
        && !m_journal.FindOpen(JobIdentity { name, job.ReadSha256() }))
        m_journal.RecordUnknownAgain(*ours, JobIdentity { name, job.ReadSha256() });
    // A refusal filed before and brought back is the back office asking again: a new attempt.
    return false;
}

namespace {

// The first section of each name and its lines, as a sale written in place was taken.
QList<QPair<QString, QStringList>> SectionsOf(const JobFile& job)
{
    QList<QPair<QString, QStringList>> sections;
    for (qsizetype i = 0; i < job.SectionCount(); ++i)
        if (job.IsFirstOfName(i))
            sections.append({ job.SectionName(i).toString(), job.Lines(i) });
    return sections;
}

// Every key of every section `earlier` held is in `job` with the same value.
bool HoldsAllOf(const JobFile& job, const QList<QPair<QString, QStringList>>& earlier)
{
    const QStringList names = job.SectionNames();
    for (const auto& [section, lines] : earlier) {
        if (!names.contains(section, Qt::CaseInsensitive))
            return false;
        for (const QString& line : lines) {
            const qsizetype equals = line.indexOf(u'=');
            if (equals < 0)
                continue;
            const QString key = line.left(equals);
            const QString missing = QStringLiteral("\n"); // no value of a line can hold it
            if (job.ReadString(section, key, missing) != line.mid(equals + 1))
                return false;
        }
    }
    return true;
}

} // namespace

bool InboxPoller::RefusedAsGrown(const QString& path, JobFile& job, const JournalledJob& record, PassReport& report)
{
    const QString name = QFileInfo(path).fileName();
    const qint64 now = m_pickup.Now();
    m_completedInPlace.removeIf([&](const auto& sale) { return now - sale.value().At > GrownJobWindowMs; });
    m_takenInPlace = CompletedSale { now, SectionsOf(job) };
    const auto earlier = m_completedInPlace.find(name);
    if (earlier == m_completedInPlace.end() || !HoldsAllOf(job, earlier->Sections))
        return false;
    // A writer still at it: the window runs from its latest write, and the operator who had it
    // filed in red is not asked again at every rewrite.
    earlier->At = now;
    const bool askedBefore = earlier->Refused;
    earlier->Refused = true;
    const GrownJobChoice choice = askedBefore ? GrownJobChoice::FileRefused : m_link.Port().AskGrownJob(name,
        QStringLiteral("%1 satışı cihazda tamamlanıp onay klasörüne taşındıktan hemen sonra aynı adla yeniden yazıldı "
                       "ve önceki satışın bütün bilgilerini içeriyor. Önceki satış dosya daha yazılırken alınmış "
                       "olabilir: cihazdaki fişi kontrol edin, eksik olabilir.\nBu dosya yeni bir satış mı?")
            .arg(Quoted(name)));
    if (choice == GrownJobChoice::SendAsNew) {
        WriteLog(m_link.Port(), QStringLiteral("%1: Yeni Satış Olarak Gönder seçildi.").arg(Quoted(name)));
        m_completedInPlace.remove(name);
        return false;
    }
    if (!askedBefore)
        WriteLog(m_link.Port(), QStringLiteral("%1: Red Klasörüne Koy seçildi.").arg(Quoted(name)));
    m_takenInPlace.reset();
    job.WriteInteger(JobFileKeys::Fis, JobFileKeys::Onay, 0);
    WriteRefusal(job, RefusedBy::Orvento, QStringLiteral("YAZILIYOR"),
        QStringLiteral("Dosya alındığında hâlâ yazılıyordu; aynı adlı satış az önce tamamlandı."));
    WriteBackAndFile(path, job, &record, true, report);
    return true;
}

bool InboxPoller::WaitsToBeComplete(const QString& path, const JobFile& job, PassReport& report)
{
    // A file renamed in is judged at once, whatever it holds.
    if (m_pickup.RenamedIn(path))
        return false;
    const std::optional<QString> missing = MissingFromJob(job);
    if (!missing) {
        m_pickup.Complete(path);
        return false;
    }
    const QString name = Quoted(QFileInfo(path).fileName());
    if (m_pickup.WaitsToBeComplete(path)) {
        report.Skipped.append(path);
        if (!m_incompleteLogged.contains(path)) {
            m_incompleteLogged.insert(path);
            WriteLog(m_link.Port(), QStringLiteral("%1 eksik (%2 yok); tamamlanması bekleniyor.").arg(name, *missing));
        }
        return true;
    }
    if (m_pickup.IncompleteWaitMs() == 0) // no wait asked for: taken as it is, as always
        return false;
    WriteLog(m_link.Port(),
        QStringLiteral("%1 %2 sn boyunca eksik kaldı (%3 yok); olduğu gibi işleniyor.")
            .arg(name)
            .arg(m_pickup.IncompleteWaitMs() / 1000)
            .arg(*missing));
    return false;
}

JobFile::BusyWait InboxPoller::HeldFileWait(const QString& path)
{
    return [this, path, said = false](int pauseMs, const QString& why) mutable {
        if (!said) {
            said = true;
            WriteLog(m_link.Port(),
                QStringLiteral("%1 başka bir program tarafından açık tutuluyor (%2); cevabı yazmak için %3 sn'ye kadar "
                               "yeniden deneniyor, sonraki işler bekliyor.")
                    .arg(Quoted(QFileInfo(path).fileName()), why)
                    .arg(std::accumulate(JobFile::BusyPausesMs.begin(), JobFile::BusyPausesMs.end(), 0) / 1000));
        }
        if (Pause)
            Pause(pauseMs);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    };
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
    m_waitLogged.remove(path);
    m_incompleteLogged.remove(path);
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
