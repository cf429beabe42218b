// Fault campaign: the real automatic receipt service against yazarkasa-sim, on an inbox of many
// sales and commands, while the stand-in delays, drops and withholds its replies and the program
// is killed outright (SIGKILL; on Windows TerminateProcess) at random moments and started again. Besides the
// random moments, each start may be killed at a named step of a job's way (the journal's records before sending,
// on the answer, before the write-back and at the close, the write-back itself, the move into onay or red), may
// find the journal held by another connection from a named step on, and runs with its clock moved by a month or
// more either way, and may find the disk full (for the journal and the files alike) for a while from a named step on;
// the steps, their counts and the clock moves are drawn from the seed, so a printed seed replays them. At the end it checks that no sale or cancel was sent twice and no Z report more often than there were Z
// report jobs, that every result the stand-in delivered is in its job file and no file holds another job's
// result, that nothing confirmed was filed as refused, and that no job file was lost or damaged, and prints what
// it counted.
//
//   FaultCampaign [--jobs N] [--kills K] [--timeout-ms MS] [--seed S] [--dir FOLDER] [--power-cuts]
//
// With --power-cuts (Linux, as administrator) every kill is a power cut on a file system of the campaign's own
// (PowerCutDisk).
//
// The program under test is this same binary started with --worker FOLDER [--kill-at STEP:N] [--lock-at STEP:N]
// [--full-at STEP:N] [--clock-days D]: it links the core, drives the poll pass itself and answers every question about a job without
// an answer with "Yapılmadı Say", as an operator who checked the device would.

#include "inbox/Bridge.h"
#include "inbox/Journal.h"
#include "jobs/JobFile.h"
#include "platform/FileSystem.h"
#include "support/ChildProcess.h"
#include "support/FullDisk.h"
#include "support/SimProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace orvento;

namespace {

// The exit code of a worker that ended itself at its kill step, as a kill would have.
constexpr int KilledAtStep = 86;

struct Options {
    int Jobs = 200;
    int Kills = 50;
    long TimeoutMs = 3000;
    unsigned Seed = 0;
    QString Dir;
    QString Worker; // set: run as the program under test over this folder
    bool PowerCuts = false; // every kill a power cut (Linux, as administrator; see PowerCutDisk)
    QString KillAt; // "<step>:<n>": the worker ends itself outright at the n-th time it reaches the step
    QString LockAt; // "<step>:<n>": from the n-th time on, another connection holds the journal for a while
    QString FullAt; // "<step>:<n>": from the n-th time on, the disk is full for a while
    int ClockDays = 0; // the worker's clock runs this many days off
};

// The named steps of a job's way (see Journal::Reached).
const char* const Steps[] = { "sending", "answered", "writing-back", "written-back", "filed", "closed" };

// The system's clock, moved: as after a clock set right by time sync, or a month of a wrong date.
class MovedClock final : public Clock {
public:
    explicit MovedClock(int days)
        : m_days(days)
    {
    }
    QDateTime Now() const override { return QDateTime::currentDateTime().addDays(m_days); }

private:
    int m_days;
};

std::pair<std::string, int> StepAndCount(const QString& option)
{
    const QStringList parts = option.split(u':');
    return { parts.value(0).toStdString(), parts.value(1).toInt() };
}

// --- the program under test ---

// An operator who has checked the device and counts every job without an answer as not done.
class CampaignOperator final : public SilentOperator {
public:
    UnansweredJobAnswer AskUnansweredJob(const UnansweredJob&) override
    {
        return { UnansweredJobChoice::CountAsNotDone, {} };
    }
};

// Passes until the inbox is empty; after an error the operator switches the service on again.
int RunWorker(const Options& options)
{
    MovedClock clock(options.ClockDays);
    test::FullDisk::Install(); // before the journal is opened
    Bridge bridge(options.Worker, &clock);
    CampaignOperator op;
    bridge.SetOperator(&op);
    bridge.Link.TimeoutMs = options.TimeoutMs;
    // The jobs' amounts are written with Turkish decimals, as the shops' back offices write them.
    bridge.Link.Regional = RegionalSettings::Turkish();
    Journal& journal = bridge.Poller.JobJournal();
    journal.SetLockWait(100);
    const auto [killStep, killCount] = StepAndCount(options.KillAt);
    const auto [lockStep, lockCount] = StepAndCount(options.LockAt);
    const auto [fullStep, fullCount] = StepAndCount(options.FullAt);
    std::map<std::string, int> reached;
    const QString database = journal.Path();
    std::thread holder;
    std::thread freer;
    journal.SetStepHook([&](const char* step) {
        const int n = ++reached[step];
        if (step == killStep && n == killCount)
            std::_Exit(KilledAtStep);
        if (step == lockStep && n == lockCount && !holder.joinable()) {
            // Another program (an SQLite tool, a backup) holds the journal for a while.
            holder = std::thread([database] {
                sqlite3* other = nullptr;
                if (sqlite3_open(database.toUtf8().constData(), &other) == SQLITE_OK
                    && sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(400));
                    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
                }
                sqlite3_close(other);
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (step == fullStep && n == fullCount && !freer.joinable()) {
            // The disk fills up; a while later somebody makes room.
            test::FullDisk::Set(true);
            freer = std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                test::FullDisk::Set(false);
            });
        }
    });
    const QString inbox = QDir(options.Worker).filePath(QStringLiteral("tavro"));
    while (!FileSystem::ListFiles(inbox).isEmpty()) {
        try {
            bridge.Poller.RunPass();
        } catch (const Error&) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::thread* helper : { &holder, &freer })
        if (helper->joinable())
            helper->join();
    return 0;
}

// --- the campaign ---

std::string Now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
}

struct Job {
    QString Name;
    std::string Marker;
    bool Sale = false;
    bool ZReport = false;
};

// One job file per job, each with a marker of its own: a sale carries it in EkBilgi, which the
// request body repeats; a cancel in its SatisNo. Other commands carry it in the file only.
std::vector<Job> DropJobs(const QString& inbox, int count, uint16_t port, std::mt19937& random)
{
    static const char* const Commands[] = { "İPTAL", "İPTAL", "XRAPOR", "ZRAPOR", "TOPGUNSONU", "RESTART", "ODETIP" };
    std::vector<Job> jobs;
    QDir().mkpath(inbox);
    for (int i = 0; i < count; ++i) {
        Job job;
        job.Marker = "CMP-" + std::to_string(100000 + i);
        job.Sale = random() % 10 < 7;
        job.Name = QStringLiteral("is%1.ini").arg(i, 4, 10, QLatin1Char('0'));
        const std::string tip = job.Sale ? "SATIŞ" : Commands[random() % std::size(Commands)];
        job.ZReport = tip == "ZRAPOR";
        std::string text = "[YazarKasa]\r\nIP=127.0.0.1\r\nPort=" + std::to_string(port)
            + "\r\nSeriNo=AT0000124707\r\nTip=" + tip + "\r\nSatisNo=" + job.Marker + "\r\n[Fis]\r\nOnay=0\r\n";
        if (job.Sale)
            text += "AltToplam=" + std::to_string(10 + i)
                + ",50\r\nOdemeTuru=1\r\nOdemeTutari=" + std::to_string(10 + i) + ",50\r\nEkBilgi=" + job.Marker
                + "\r\n[Musteri]\r\neSenaryo=1\r\nAdi=Ayşe\r\n[1]\r\nKalemAdi=Çay\r\n"
                + "KisimNo=1\r\nMiktar=1\r\nFiyat=" + std::to_string(10 + i) + ",50\r\nBirim=ADET\r\n";
        else
            text += "EkBilgi=" + job.Marker + "\r\n";
        QFile file(QDir(inbox).filePath(job.Name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()))
            throw std::runtime_error("cannot write a job file");
        jobs.push_back(job);
    }
    return jobs;
}

// Files of the same names as some jobs, already in onay/ and red/ (results the back office has not
// collected yet): those jobs must wait for their names without being sent again.
QStringList PlaceBlockers(const QString& inbox, const std::vector<Job>& jobs, std::mt19937& random)
{
    QStringList blockers;
    for (const Job& job : jobs) {
        if (random() % 12)
            continue;
        for (const char* folder : { "onay", "red" }) {
            QDir().mkpath(QDir(inbox).filePath(QString::fromLatin1(folder)));
            QFile file(QDir(inbox).filePath(QString::fromLatin1(folder) + u'/' + job.Name));
            if (!file.open(QIODevice::WriteOnly) || file.write("[Eski]\r\nSonuc=1\r\n") < 0)
                throw std::runtime_error("cannot write a file in onay or red");
            blockers.append(file.fileName());
        }
    }
    return blockers;
}

// Random delays, drops and withheld replies for the jobs' endpoints; pairing is left alone.
std::string Scenario(int jobs, long timeoutMs, std::mt19937& random)
{
    std::string rules;
    for (const char* endpoint :
        { "CompleteSale", "CancelSale", "QueryReport", "PerformBatchEod", "RebootDevice", "PaymentMediators" }) {
        for (int i = 0; i < 2 * jobs; ++i) {
            const auto dice = static_cast<unsigned>(random() % 100);
            std::string rule;
            if (dice < 10)
                rule = R"("action":"drop")";
            else if (dice < 20)
                rule = R"("action":"complete-drop")";
            else if (dice < 25)
                rule = R"("action":"complete-late")";
            else if (dice < 32)
                rule = R"("action":"device-error","code":"E12","message":"Kart okunamadı")";
            else
                rule = R"("action":"delay","ms":)" + std::to_string(random() % (timeoutMs / 4));
            rules += std::string(rules.empty() ? "" : ",") + R"({"endpoint":")" + endpoint + "\"," + rule + "}";
        }
    }
    return "{\"rules\":[" + rules + "]}";
}

// One start of the program under test: what may happen to it, drawn from the campaign's seed.
struct Start {
    std::string KillAt; // empty: killed at a random moment instead
    std::string LockAt;
    std::string FullAt;
    int ClockDays = 0;
};

Start DrawStart(std::mt19937& random)
{
    static const int ClockDays[] = { 0, 0, 31, -31, -400, 400 };
    Start start;
    const unsigned kind = random() % 4;
    const std::string step = Steps[random() % std::size(Steps)];
    const std::string count = std::to_string(1 + random() % 4);
    if (kind == 1 || kind == 3)
        start.KillAt = step + ":" + count;
    if (kind >= 2)
        start.LockAt = std::string(Steps[random() % std::size(Steps)]) + ":" + std::to_string(1 + random() % 3);
    start.ClockDays = ClockDays[random() % std::size(ClockDays)];
    if (random() % 3 == 0)
        start.FullAt = std::string(Steps[random() % std::size(Steps)]) + ":" + std::to_string(1 + random() % 3);
    return start;
}

std::unique_ptr<test::ChildProcess> StartWorker(const Options& options, const QString& dir, const Start& start = {})
{
    std::vector<std::string> arguments { "--worker", dir.toStdString(), "--timeout-ms",
        std::to_string(options.TimeoutMs), "--clock-days", std::to_string(start.ClockDays) };
    for (const auto& [name, value] : { std::pair { "--kill-at", start.KillAt }, { "--lock-at", start.LockAt }, { "--full-at", start.FullAt } })
        if (!value.empty()) {
            arguments.push_back(name);
            arguments.push_back(value);
        }
    return std::make_unique<test::ChildProcess>(QCoreApplication::applicationFilePath().toStdString(), arguments);
}

// The campaign's folder on a small ext4 file system of its own, in an image file mounted through a
// loop device, where every kill is a power cut: the program frozen where it stands (it writes nothing
// more), the image copied as the disk holds it at that moment, the program killed, and the file
// system mounted again from the copy, as the machine finds it at the next start (the journal of the
// file system replayed). Whatever the system had not yet written to the disk is lost, as it is when
// the power goes; what it had written stays, as on a disk whose own cache survives. Linux, as
// administrator, with mkfs.ext4.
class PowerCutDisk {
public:
    PowerCutDisk(const QString& image, const QString& at)
        : m_image(image.toStdString())
        , m_at(at.toStdString())
    {
        QDir().mkpath(at);
        Run("truncate -s 256M '" + m_image + "' && mkfs.ext4 -q -F '" + m_image + "'");
        Mount();
    }
    ~PowerCutDisk() { std::system(("umount '" + m_at + "'").c_str()); }
    PowerCutDisk(const PowerCutDisk&) = delete;
    PowerCutDisk& operator=(const PowerCutDisk&) = delete;

    // Everything written so far reaches the disk, as before the campaign's first power cut.
    void Sync() { Run("sync -f '" + m_at + "'"); }

    void Cut(test::ChildProcess& worker)
    {
        worker.Freeze();
        Run("cp --sparse=always '" + m_image + "' '" + m_image + ".cut'");
        worker.Kill();
        Run("umount '" + m_at + "' && mv '" + m_image + ".cut' '" + m_image + "'");
        Mount();
        ++m_cuts;
    }
    int Cuts() const { return m_cuts; }

private:
    void Mount() { Run("mount -o loop '" + m_image + "' '" + m_at + "'"); }
    static void Run(const std::string& command)
    {
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("power cut: failed: " + command);
    }

    std::string m_image;
    std::string m_at;
    int m_cuts = 0;
};

// What the stand-in saw of one request and of the reply it made.
struct Exchange {
    std::string Target;
    std::string Marker;
    std::string Invoice; // a completed sale's number
    bool Replied = false;
    bool Delivered = false;
    std::string RepliedAt;
};

std::string Find(const std::string& text, const std::regex& pattern)
{
    std::smatch found;
    return std::regex_search(text, found, pattern) ? found[1].str() : std::string();
}

int RunCampaign(const Options& options)
{
    std::mt19937 random(options.Seed ? options.Seed : std::random_device()());
    QTemporaryDir temporary;
    QString dir = options.Dir.isEmpty() ? temporary.path() : options.Dir;
    QDir().mkpath(dir);
    std::unique_ptr<PowerCutDisk> disk;
    if (options.PowerCuts) {
        disk = std::make_unique<PowerCutDisk>(QDir(dir).filePath(QStringLiteral("disk.img")), dir + "/disk");
        dir += "/disk";
    }
    const QString inbox = QDir(dir).filePath(QStringLiteral("tavro"));

    test::SimProcess sim;
    const std::vector<Job> jobs = DropJobs(inbox, options.Jobs, sim.HttpPort(), random);
    sim.SetScenario(Scenario(options.Jobs, options.TimeoutMs, random));
    QStringList blockers = PlaceBlockers(inbox, jobs, random);
    const int blocked = int(blockers.size() / 2);
    // Halfway, the back office collects its old results.
    const auto collect = [&] {
        for (const QString& blocker : std::as_const(blockers))
            QFile::remove(blocker);
        blockers.clear();
        if (disk)
            disk->Sync();
    };
    if (disk)
        disk->Sync();

    // Which jobs had a request out without a recorded answer at each kill, and when.
    std::vector<std::pair<std::string, std::set<QString>>> inFlight;
    const QString database = QDir(dir).filePath(QString::fromLatin1(Journal::FileName));
    int kills = 0;
    std::uniform_int_distribution<int> lifetime(50, int(std::max(200L, options.TimeoutMs / 2)));
    int stepKills = 0;
    int held = 0, full = 0; // starts with the journal held, with the disk full, from a step on
    bool emptied = false; // every job was handled before all the kills were made
    while (kills < options.Kills && !(emptied = FileSystem::ListFiles(inbox).isEmpty())) {
        if (kills >= options.Kills / 2)
            collect();
        const Start start = DrawStart(random);
        const auto worker = StartWorker(options, dir, start);
        held += !start.LockAt.empty();
        full += !start.FullAt.empty();
        // A start with a kill step runs until it reaches it (or the inbox empties), or is killed where it
        // stands when the step does not come (every job left waits for its name).
        if (worker->WaitForExit(start.KillAt.empty() ? lifetime(random) : int(5 * options.TimeoutMs))) {
            if (worker->ExitCode() != KilledAtStep) {
                emptied = true; // before the kill
                break;
            }
            ++stepKills;
        }
        if (disk)
            disk->Cut(*worker);
        else
            worker->Kill();
        ++kills;
        std::set<QString> open;
        if (QFileInfo::exists(database)) {
            FixedClock clock(QDateTime::currentDateTime());
            Journal journal(database, clock);
            for (const Journal::Entry& entry : journal.Entries())
                if (entry.Current == Journal::State::Sending)
                    open.insert(entry.Job.FileName);
        }
        inFlight.emplace_back(Now(), std::move(open));
    }
    // The last start runs until every job is filed.
    collect();
    const auto last = StartWorker(options, dir);
    last->WaitForExit(-1);

    // What the stand-in received and delivered.
    std::map<uint64_t, Exchange> exchanges;
    const std::regex marker("(CMP-[0-9]+)");
    const std::regex invoice("\"InvoiceNo\":\"(ORV[0-9]+)\"");
    for (const test::JournalEntry& request : sim.Journal()) {
        exchanges[request.N].Target = request.Target;
        exchanges[request.N].Marker = Find(request.Body, marker);
    }
    for (const test::JournalReply& reply : sim.Replies()) {
        Exchange& exchange = exchanges[reply.N];
        exchange.Replied = true;
        exchange.Delivered = reply.Delivered;
        exchange.RepliedAt = reply.Time;
        exchange.Invoice = Find(reply.Body, invoice);
    }
    std::map<std::string, int> sent;
    std::map<std::string, const Exchange*> completed;
    for (const auto& [n, exchange] : exchanges) {
        if (exchange.Marker.empty())
            continue;
        ++sent[exchange.Target + " " + exchange.Marker];
        if (exchange.Target == "/CompleteSale" && !exchange.Invoice.empty())
            completed[exchange.Marker] = &exchange;
    }
    int sentTwice = 0;
    for (const auto& [key, count] : sent)
        if (count > 1) {
            ++sentTwice;
            std::printf("  sent %d times: %s\n", count, key.c_str());
        }
    int zReportsSent = 0;
    for (const test::JournalEntry& request : sim.Journal())
        zReportsSent += request.Target == "/QueryReport" && request.Body.find("ZReport") != std::string::npos;
    const int zJobs = int(std::count_if(jobs.begin(), jobs.end(), [](const Job& j) { return j.ZReport; }));
    std::map<std::string, std::string> markerOfInvoice;
    for (const auto& [saleMarker, exchange] : completed)
        markerOfInvoice[exchange->Invoice] = saleMarker;

    int filesLost = 0, filesDamaged = 0, unfiled = 0, resultsLost = 0, unknown = 0, killedBeforeRecorded = 0,
        resultsInFiles = 0, misfiled = 0, othersResult = 0;
    for (const Job& job : jobs) {
        std::vector<QString> found;
        for (const char* folder : { "", "onay/", "red/" }) {
            const QString path = QDir(inbox).filePath(QString::fromLatin1(folder) + job.Name);
            if (QFileInfo::exists(path))
                found.push_back(path);
        }
        if (found.empty()) {
            ++filesLost;
            continue;
        }
        unfiled += QFileInfo(found[0]).dir() == QDir(inbox);
        std::optional<JobFile> file;
        try {
            file = JobFile::Open(found[0]);
        } catch (const Error&) {
        }
        if (found.size() > 1 || !file || file->ReadString("Fis", "EkBilgi").toStdString() != job.Marker
            || file->ReadString("YazarKasa", "SatisNo").toStdString() != job.Marker) {
            ++filesDamaged;
            continue;
        }
        // Nothing confirmed is filed as refused, and no file holds another job's result.
        if (QFileInfo(found[0]).dir().dirName() == QStringLiteral("red") && file->ReadInteger("Fis", "Onay", 0) != 0)
            ++misfiled;
        const std::string invoiceInFile = file->ReadString("Sonuc", "FaturaNo").toStdString();
        if (!invoiceInFile.empty() && markerOfInvoice[invoiceInFile] != job.Marker)
            ++othersResult;
        const auto sale = completed.find(job.Marker);
        if (sale == completed.end())
            continue;
        const Exchange& exchange = *sale->second;
        const std::string written = file->ReadString("Sonuc", "FaturaNo").toStdString();
        if (written == exchange.Invoice) {
            ++resultsInFiles;
            continue;
        }
        if (!exchange.Delivered) {
            ++unknown;
            continue;
        }
        // Delivered, but the program was killed before it had recorded the answer: it never had
        // it, and the operator was asked.
        bool excused = false;
        for (const auto& [at, open] : inFlight)
            excused = excused || (open.count(job.Name) && exchange.RepliedAt <= at);
        if (excused)
            ++killedBeforeRecorded;
        else
            ++resultsLost;
    }

    const int salesCompleted = int(completed.size());
    std::printf("fault campaign (seed %u, request limit %ld ms)\n", options.Seed, options.TimeoutMs);
    std::printf("  jobs                                   %d (%d sales)\n", options.Jobs,
        int(std::count_if(jobs.begin(), jobs.end(), [](const Job& j) { return j.Sale; })));
    std::printf("  kills (SIGKILL or at a named step)     %d (%d at a step)%s\n", kills, stepKills,
        kills < options.Kills && emptied ? "; the inbox emptied first" : "");
    if (disk)
        std::printf("  power cuts                             %d\n", disk->Cuts());
    std::printf("  %-39s%d / %d\n", "journal held / disk full (starts)", held, full);
    std::printf("  %-39s%d\n", "names taken in onay/ and red/ (jobs)", blocked);
    std::printf("  sales the stand-in completed           %d\n", salesCompleted);
    std::printf("  results in their job files             %d\n", resultsInFiles);
    std::printf("  unknown outcomes (reply never sent)    %d\n", unknown);
    std::printf("  replies delivered as it was killed     %d\n", killedBeforeRecorded);
    std::printf("  sales or cancels sent twice            %d\n", sentTwice);
    std::printf("  Z reports sent / Z report jobs         %d / %d\n", zReportsSent, zJobs);
    std::printf("  confirmed jobs filed in red            %d\n", misfiled);
    std::printf("  files holding another job's result     %d\n", othersResult);
    std::printf("  results lost                           %d\n", resultsLost);
    std::printf("  job files lost                         %d\n", filesLost);
    std::printf("  job files truncated or unreadable      %d\n", filesDamaged);
    std::printf("  job files left in the inbox            %d\n", unfiled);
    // A campaign in which no sale could be completed has proved nothing.
    const bool ok = salesCompleted > 0 && sentTwice == 0 && zReportsSent <= zJobs && misfiled == 0 && othersResult == 0 && resultsLost == 0
        && filesLost == 0 && filesDamaged == 0 && unfiled == 0 && (kills >= options.Kills || (emptied && kills > 0)) && last->ExitCode() == 0;
    std::printf("%s\n", ok ? "PASSED" : "FAILED");
    return ok ? 0 : 1;
}

Options Parse(const QStringList& args)
{
    Options options;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString name = args[i];
        const QString value = i + 1 < args.size() ? args[i + 1] : QString();
        if (name == "--jobs")
            options.Jobs = value.toInt();
        else if (name == "--kills")
            options.Kills = value.toInt();
        else if (name == "--timeout-ms")
            options.TimeoutMs = value.toLong();
        else if (name == "--seed")
            options.Seed = value.toUInt();
        else if (name == "--dir")
            options.Dir = value;
        else if (name == "--power-cuts") {
            options.PowerCuts = true;
            continue; // no value
        }
        else if (name == "--worker")
            options.Worker = value;
        else if (name == "--kill-at")
            options.KillAt = value;
        else if (name == "--lock-at")
            options.LockAt = value;
        else if (name == "--full-at")
            options.FullAt = value;
        else if (name == "--clock-days")
            options.ClockDays = value.toInt();
        else
            throw std::runtime_error("unknown option " + name.toStdString());
        ++i;
    }
    if (options.Jobs < 1 || options.Kills < 0 || options.TimeoutMs < 200)
        throw std::runtime_error("--jobs from 1, --kills from 0, --timeout-ms from 200");
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        Options options = Parse(app.arguments());
        if (!options.Worker.isEmpty())
            return RunWorker(options);
        if (!options.Seed)
            options.Seed = std::random_device()();
        return RunCampaign(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "FaultCampaign: %s\n", e.what());
        return 2;
    }
}
