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
#include <atomic>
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
    QString DeleteAt; // "<step>:<n>": at the n-th time, the journal file is deleted under the running program
    int LingerMs = 0; // the worker goes on until the inbox has been empty this long
    bool Writer = false; // the campaign of a back office that writes its jobs in place, slowly
    int ClockDays = 0; // the worker's clock runs this many days off
};

// The named steps of a job's way (see Journal::Reached).
const char* const Steps[] = { "sending", "answered", "writing-back", "written-back", "filing", "filed", "closed" };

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
    const auto [deleteStep, deleteCount] = StepAndCount(options.DeleteAt);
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
        if (step == deleteStep && n == deleteCount)
            QFile::remove(database); // a careless clean-up while the program runs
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
    auto emptySince = std::chrono::steady_clock::now();
    for (;;) {
        if (!FileSystem::ListFiles(inbox).isEmpty())
            emptySince = std::chrono::steady_clock::now();
        else if (std::chrono::steady_clock::now() - emptySince >= std::chrono::milliseconds(options.LingerMs))
            break;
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
    std::string Text; // the bytes as the back office wrote them
    std::string Marker;
    bool Sale = false;
    bool ZReport = false;
    int AllowedSends = 1; // one, and one more for each twin dropped and each refusal moved back
    QStringList Collected; // answers the back office took out of onay/ and red/ on the way
};

// The back office between two starts of the program, as a careless one would: it collects a
// completed sale's answer and drops the identical sale again under the same name (a new sale: its
// close may just have been lost), or moves an answer back into the inbox, under its own name or
// a new one (a completed one must never be sent again, a refusal is a new attempt, one counted as
// not done goes to the operator).
struct BackOffice {
    QString Inbox;
    QString Collected; // where it keeps what it took
    int Twins = 0;
    int MovedBack[3] = {}; // completed, refused, counted as not done
    int Taken = 0;

    QString Take(Job& job, const QString& path)
    {
        const QString to = QDir(Collected).filePath(QStringLiteral("%1.%2").arg(QFileInfo(path).fileName()).arg(++Taken));
        if (!QFile::rename(path, to))
            throw std::runtime_error("cannot collect " + path.toStdString());
        job.Collected.append(to);
        return to;
    }

    void Act(std::vector<Job>& jobs, std::mt19937& random)
    {
        QDir().mkpath(Collected);
        for (int tries = 0; tries < 3; ++tries) {
            Job& job = jobs[random() % jobs.size()];
            if (!job.Sale)
                continue;
            const QString done = QDir(Inbox).filePath(QStringLiteral("onay/") + job.Name);
            const QString refused = QDir(Inbox).filePath(QStringLiteral("red/") + job.Name);
            const bool inDone = IsOurs(done, job);
            if (!inDone && !IsOurs(refused, job))
                continue;
            const QString filed = inDone ? done : refused;
            if (random() % 2) {
                if (!inDone)
                    continue;
                // Collected, and the same sale dropped again under its name.
                Take(job, filed);
                QFile twin(QDir(Inbox).filePath(job.Name));
                if (!twin.open(QIODevice::WriteOnly) || twin.write(job.Text.data(), qint64(job.Text.size())) < 0)
                    throw std::runtime_error("cannot drop a twin");
                ++job.AllowedSends;
                ++Twins;
                return;
            }
            const JobFile answer = JobFile::Open(filed);
            // A refusal by the device; the operator's "Yapılmadı Say" writes YAPILMADI.
            const QString code = answer.ReadString(QStringLiteral("Hata"), QStringLiteral("Kod"));
            const bool refusal = !code.isEmpty() && code != QStringLiteral("YAPILMADI");
            const QString name = random() % 2 ? job.Name : QStringLiteral("geri%1-%2").arg(++Taken).arg(job.Name);
            if (!QFile::rename(filed, QDir(Inbox).filePath(name)))
                throw std::runtime_error("cannot move an answer back");
            job.Name = name;
            if (!inDone && refusal)
                ++job.AllowedSends;
            ++MovedBack[inDone ? 0 : refusal ? 1 : 2];
            return;
        }
    }

    // The job's own file, not an old result of the same name.
    static bool IsOurs(const QString& path, const Job& job)
    {
        try {
            return QFileInfo::exists(path)
                && JobFile::Open(path).ReadString(QStringLiteral("Fis"), QStringLiteral("EkBilgi")).toStdString()
                == job.Marker;
        } catch (const Error&) {
            return false;
        }
    }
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
        job.Text = text;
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
    std::string DeleteAt;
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
    if (random() % 5 == 0)
        start.DeleteAt = std::string(Steps[random() % std::size(Steps)]) + ":" + std::to_string(1 + random() % 3);
    return start;
}

std::unique_ptr<test::ChildProcess> StartWorker(
    const Options& options, const QString& dir, const Start& start = {}, int lingerMs = 0)
{
    std::vector<std::string> arguments { "--worker", dir.toStdString(), "--timeout-ms",
        std::to_string(options.TimeoutMs), "--clock-days", std::to_string(start.ClockDays), "--linger-ms",
        std::to_string(lingerMs) };
    for (const auto& [name, value] : { std::pair { "--kill-at", start.KillAt }, { "--lock-at", start.LockAt },
             { "--full-at", start.FullAt }, { "--delete-journal-at", start.DeleteAt } })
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

// A back office that writes each job in place, rewriting the whole file once per key with a pause
// between, while the program runs without being stopped; it collects whatever is filed under the
// job's name as it goes. At most one sale per job, and where a sale was taken before the writer
// was done, the rewritten file went to the operator and was filed in red as still being written.
struct WriterResult {
    int Jobs = 0;
    int SentTwice = 0;
    int TakenEarly = 0; // sales taken before their writer was done
    int Asked = 0; // of those, filed in red as still being written
};

WriterResult RunWriters(const Options& options, const QString& dir, test::SimProcess& sim)
{
    const QString inbox = QDir(dir).filePath(QStringLiteral("tavro"));
    const QString collected = QDir(dir).filePath(QStringLiteral("yazan"));
    QDir().mkpath(collected);
    // A device that answers every request: a sale it completed without the program hearing of it
    // would be the operator's to count, not the writer's.
    sim.SetScenario(R"({"rules":[]})");
    Start start;
    auto worker = StartWorker(options, dir, start, 6000);
    const int pauses[] = { 600, 600, 1500, 1500 };
    std::vector<std::thread> writers;
    // The program watches the inbox before the first write.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto collect = [&](const QString& name, int& taken) {
        for (const char* folder : { "onay", "red" }) {
            const QString filed = QDir(inbox).filePath(QString::fromLatin1(folder) + u'/' + name);
            if (QFileInfo::exists(filed))
                QFile::rename(filed,
                    QDir(collected).filePath(QStringLiteral("%1.%2.%3").arg(name).arg(++taken).arg(QString::fromLatin1(folder))));
        }
    };
    std::vector<int> taken(std::size(pauses));
    for (int i = 0; i < int(std::size(pauses)); ++i) {
        writers.emplace_back([&, i] {
            const QString name = QStringLiteral("yaz%1.ini").arg(i);
            const std::string marker = "GRW-" + std::to_string(i);
            const std::vector<std::string> lines { "[YazarKasa]", "IP=127.0.0.1", "Port=" + std::to_string(sim.HttpPort()),
                "SeriNo=AT0000124707", "Tip=SATIŞ", "[Fis]", "Onay=0", "EkBilgi=" + marker, "AltToplam=30,00",
                "OdemeTuru=1", "OdemeTutari=30,00", "[Musteri]", "eSenaryo=1", "[1]", "KalemAdi=Çay", "KisimNo=1",
                "Miktar=1", "Fiyat=10,00", "Birim=ADET", "[2]", "KalemAdi=Süt", "KisimNo=1", "Miktar=1", "Fiyat=10,00",
                "[3]", "KalemAdi=Ekmek", "KisimNo=1", "Miktar=1", "Fiyat=10,00" };
            std::string text;
            for (const std::string& line : lines) {
                text += line + "\r\n";
                collect(name, taken[size_t(i)]);
                QFile file(QDir(inbox).filePath(name));
                if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    file.write(text.data(), qint64(text.size()));
                file.close();
                std::this_thread::sleep_for(std::chrono::milliseconds(pauses[i]));
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    // What is left is collected until the program has filed the last of it and gone.
    for (int n = 0; n < 600 && !worker->WaitForExit(100); ++n)
        for (int i = 0; i < int(std::size(pauses)); ++i)
            collect(QStringLiteral("yaz%1.ini").arg(i), taken[size_t(i)]);
    for (int i = 0; i < int(std::size(pauses)); ++i)
        collect(QStringLiteral("yaz%1.ini").arg(i), taken[size_t(i)]);

    WriterResult result;
    // Sales the device completed (whether or not its answer arrived), by job.
    const std::regex marker("(GRW-[0-9]+)");
    const std::regex invoice("\"InvoiceNo\":\"(ORV[0-9]+)\"");
    std::set<uint64_t> completedBodies;
    for (const test::JournalReply& reply : sim.Replies())
        if (!Find(reply.Body, invoice).empty())
            completedBodies.insert(reply.N);
    std::map<std::string, std::vector<std::string>> sales;
    for (const test::JournalEntry& request : sim.Journal())
        if (request.Target == "/CompleteSale" && completedBodies.count(request.N))
            sales[Find(request.Body, marker)].push_back(request.Body);
    for (int i = 0; i < int(std::size(pauses)); ++i) {
        ++result.Jobs;
        const std::vector<std::string>& sold = sales["GRW-" + std::to_string(i)];
        const int sent = int(sold.size());
        result.SentTwice += sent > 1;
        if (sent > 1)
            std::printf("  written in place, sold %d times: GRW-%d (pause %d ms)\n", sent, i, pauses[i]);
        // Taken early: the sale the device completed lacks the last item.
        const bool early = std::any_of(
            sold.begin(), sold.end(), [](const std::string& body) { return body.find("Ekmek") == std::string::npos; });
        bool asked = false;
        for (const QString& file : QDir(collected).entryList({ QStringLiteral("yaz%1.ini.*").arg(i) }, QDir::Files)) {
            try {
                asked = asked || JobFile::Open(QDir(collected).filePath(file)).ReadString("Hata", "Kod") == "YAZILIYOR";
            } catch (const Error&) {
            }
        }
        result.TakenEarly += early;
        result.Asked += early && asked;
    }
    return result;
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
    std::vector<Job> jobs = DropJobs(inbox, options.Jobs, sim.HttpPort(), random);
    BackOffice backOffice { inbox, QDir(dir).filePath(QStringLiteral("alinan")) };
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
    int deleted = 0; // starts whose journal was deleted under them at a step
    bool emptied = false; // every job was handled before all the kills were made
    while (kills < options.Kills && !(emptied = FileSystem::ListFiles(inbox).isEmpty())) {
        if (kills >= options.Kills / 2)
            collect();
        const Start start = DrawStart(random);
        const auto worker = StartWorker(options, dir, start);
        held += !start.LockAt.empty();
        deleted += !start.DeleteAt.empty();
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
        if (random() % 2) {
            backOffice.Act(jobs, random);
            if (disk)
                disk->Sync();
        }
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
    std::map<std::string, std::vector<const Exchange*>> completed; // by marker: a twin is a sale of its own
    for (const auto& [n, exchange] : exchanges) {
        if (exchange.Marker.empty())
            continue;
        ++sent[exchange.Target + " " + exchange.Marker];
        if (exchange.Target == "/CompleteSale" && !exchange.Invoice.empty())
            completed[exchange.Marker].push_back(&exchange);
    }
    std::map<std::string, int> allowed;
    for (const Job& job : jobs)
        allowed["/CompleteSale " + job.Marker] = job.AllowedSends;
    int sentTwice = 0;
    for (const auto& [key, count] : sent)
        if (count > std::max(1, allowed[key])) {
            ++sentTwice;
            std::printf("  sent %d times: %s\n", count, key.c_str());
        }
    int zReportsSent = 0;
    for (const test::JournalEntry& request : sim.Journal())
        zReportsSent += request.Target == "/QueryReport" && request.Body.find("ZReport") != std::string::npos;
    const int zJobs = int(std::count_if(jobs.begin(), jobs.end(), [](const Job& j) { return j.ZReport; }));
    std::map<std::string, std::string> markerOfInvoice;
    for (const auto& [saleMarker, sales] : completed)
        for (const Exchange* exchange : sales)
            markerOfInvoice[exchange->Invoice] = saleMarker;
    int salesCompleted = 0;
    for (const auto& [saleMarker, sales] : completed)
        salesCompleted += int(sales.size());

    int filesLost = 0, filesDamaged = 0, unfiled = 0, resultsLost = 0, unknown = 0, killedBeforeRecorded = 0,
        resultsInFiles = 0, misfiled = 0, othersResult = 0, earlierAnswer = 0;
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
        if (QFileInfo(found[0]).dir().dirName() == QStringLiteral("red") && file->ReadInteger("Fis", "Onay", 0) != 0) {
            ++misfiled;
            std::printf("  confirmed, filed in red: %s\n", qPrintable(found[0]));
        }
        // Its answers: the file as it ends, and what the back office collected on the way. Each
        // holds its own sale's invoice, never one another file holds, and never beside an
        // earlier attempt's answer.
        std::set<std::string> invoicesInFiles;
        QStringList answers = job.Collected;
        answers.prepend(found[0]);
        for (const QString& path : std::as_const(answers)) {
            std::optional<JobFile> answer;
            try {
                answer = JobFile::Open(path);
            } catch (const Error&) {
                ++filesDamaged;
                continue;
            }
            const std::string invoiceInFile = answer->ReadString("Sonuc", "FaturaNo").toStdString();
            if (!invoiceInFile.empty()
                && (markerOfInvoice[invoiceInFile] != job.Marker || !invoicesInFiles.insert(invoiceInFile).second))
                ++othersResult;
            const bool done = QFileInfo(path).dir().dirName() == QStringLiteral("onay")
                || answer->ReadInteger("Fis", "Onay", 0) != 0;
            if (done ? !answer->ReadString("Hata", "Kod").isEmpty() : !invoiceInFile.empty())
                ++earlierAnswer;
        }
        const auto sales = completed.find(job.Marker);
        if (sales == completed.end())
            continue;
        for (const Exchange* exchange : sales->second) {
            if (invoicesInFiles.count(exchange->Invoice)) {
                ++resultsInFiles;
                continue;
            }
            if (!exchange->Delivered) {
                ++unknown;
                continue;
            }
            // Delivered, but the program was killed before it had recorded the answer: it never had
            // it, and the operator was asked.
            bool excused = false;
            for (const auto& [at, open] : inFlight)
                excused = excused || (open.count(job.Name) && exchange->RepliedAt <= at);
            if (excused)
                ++killedBeforeRecorded;
            else
                ++resultsLost;
        }
    }

    std::printf("fault campaign (seed %u, request limit %ld ms)\n", options.Seed, options.TimeoutMs);
    std::printf("  jobs                                   %d (%d sales)\n", options.Jobs,
        int(std::count_if(jobs.begin(), jobs.end(), [](const Job& j) { return j.Sale; })));
    std::printf("  kills (SIGKILL or at a named step)     %d (%d at a step)%s\n", kills, stepKills,
        kills < options.Kills && emptied ? "; the inbox emptied first" : "");
    if (disk)
        std::printf("  power cuts                             %d\n", disk->Cuts());
    std::printf("  %-39s%d / %d\n", "journal held / disk full (starts)", held, full);
    std::printf("  %-39s%d\n", "names taken in onay/ and red/ (jobs)", blocked);
    std::printf("  %-39s%d\n", "twins dropped after their answer", backOffice.Twins);
    std::printf("  %-39s%d / %d / %d\n", "answers moved back (done/refused/not)", backOffice.MovedBack[0],
        backOffice.MovedBack[1], backOffice.MovedBack[2]);
    std::printf("  %-39s%d\n", "starts with the journal deleted", deleted);
    std::printf("  sales the stand-in completed           %d\n", salesCompleted);
    std::printf("  results in their job files             %d\n", resultsInFiles);
    std::printf("  unknown outcomes (reply never sent)    %d\n", unknown);
    std::printf("  replies delivered as it was killed     %d\n", killedBeforeRecorded);
    std::printf("  sales or cancels sent twice            %d\n", sentTwice);
    std::printf("  Z reports sent / Z report jobs         %d / %d\n", zReportsSent, zJobs);
    std::printf("  confirmed jobs filed in red            %d\n", misfiled);
    std::printf("  answers beside an earlier attempt's    %d\n", earlierAnswer);
    std::printf("  files holding another job's result     %d\n", othersResult);
    std::printf("  results lost                           %d\n", resultsLost);
    std::printf("  job files lost                         %d\n", filesLost);
    std::printf("  job files truncated or unreadable      %d\n", filesDamaged);
    std::printf("  job files left in the inbox            %d\n", unfiled);
    // A campaign in which no sale could be completed has proved nothing.
    const bool ok = salesCompleted > 0 && sentTwice == 0 && zReportsSent <= zJobs && misfiled == 0 && othersResult == 0 && resultsLost == 0 && earlierAnswer == 0
        && filesLost == 0 && filesDamaged == 0 && unfiled == 0 && (kills >= options.Kills || (emptied && kills > 0)) && last->ExitCode() == 0;
    // The back office that writes in place, slowly, with the service running throughout.
    const WriterResult writers = RunWriters(options, dir, sim);
    std::printf("  %-39s%d (%d taken early, %d of them asked)\n", "jobs written in place with pauses", writers.Jobs,
        writers.TakenEarly, writers.Asked);
    std::printf("  %-39s%d\n", "of them sold more than once", writers.SentTwice);
    const bool writersOk = writers.SentTwice == 0 && writers.Asked == writers.TakenEarly;
    std::printf("%s\n", ok && writersOk ? "PASSED" : "FAILED");
    return ok && writersOk ? 0 : 1;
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
        else if (name == "--delete-journal-at")
            options.DeleteAt = value;
        else if (name == "--linger-ms")
            options.LingerMs = value.toInt();
        else if (name == "--writer") {
            options.Writer = true;
            continue; // no value
        }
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
