// A sale job from the inbox: one job file through the real poll pass (read, body, journal,
// exchange, write-back, move into tavro/onay) against its floor, a program that reads the file,
// posts the same body with libcurl, writes the answer back into the file (a new file synced to
// the disk and renamed over the old) and renames the file into the archive. With the operator
// window hidden and shown (offscreen unless a display is set), against yazarkasa-sim over HTTP.
// A second floor does the least a durable exactly-once bridge must do besides: a record in a journal
// file synced before sending, on the answer and at the close, and the job's folder synced after
// the write-back, so that the goal measures the code rather than the guarantee. Each job is
// written beside the inbox and renamed in, complete, as the back office should drop it.
// Then a 1,000-job inbox drained in one pass, in jobs per second. The files go into the folder
// given: tmpfs shows the CPU cost, ext4 adds the disk's; the syncs to the disk a job asks for are
// counted and printed beside.
//
// "JobBench --memory [jobs] [folder]": the window shown, its log at its cap early on; resident
// memory after half the jobs (10,000 by default) and after all of them.
//
// "JobBench --only hidden|shown|floor [jobs] [folder]": that one side alone, one job a pass, for
// a profiler or strace to look at (nothing else of the benchmark runs in between).
//
// "JobBench --large-sale [rounds] [folder] [hidden|minimised|shown]": a sale of 150,000 items
// (7.3 MiB, a request of 24 MB) through the real poll pass against the stand-in, with the window
// hidden (as in the tray), minimised and shown, or in the one state named: drop to filed, and the
// resident memory at rest before and after.
//
// "JobBench --large [rounds] [folder]": the largest files the program takes, without the device:
// a sale job of 150,000 items under the 8 MiB limit read, its body built and its answer written
// back; a job whose one item section holds 200,000 keys, read by 50,000 sections of the same
// name; and a reply of 20,000 payment types written into odeme.ini. Beside each, its floor: the
// same bytes read and written back as one synced replacement.

#include "BareCurl.h"
#include "BenchStats.h"
#include "SaleJob.h"
#include "WindowBench.h"

#include "device/DeviceReply.h"
#include "gui/TAnaForm.h"
#include "inbox/Bridge.h"
#include "jobs/JobFile.h"
#include "operations/PaymentTypes.h"
#include "operations/SaleBody.h"
#include "support/SimProcess.h"
#include "support/SyncCounter.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace orvento;

namespace {

// A job renamed into `inbox` from beside it, complete.
void Drop(const QString& inbox, const QString& name, const QByteArray& bytes)
{
    const QString staged = QDir(inbox).filePath(QStringLiteral("../") + name);
    bench::WriteFile(staged, bytes);
    if (!QFile::rename(staged, QDir(inbox).filePath(name)))
        std::fprintf(stderr, "cannot rename %s in\n", qPrintable(name));
}

void SyncedWrite(int fd, const QByteArray& bytes)
{
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || fsync(fd) != 0)
        std::fprintf(stderr, "cannot write a synced record\n");
}

// The floor of one job.
class FloorJob {
public:
    FloorJob(const QString& folder, std::string url, std::string body)
        : m_inbox(QDir(folder).filePath(QStringLiteral("tavro")))
        , m_url(std::move(url))
        , m_body(std::move(body))
    {
        QDir().mkpath(m_inbox + QStringLiteral("/onay"));
    }
    const QString& Inbox() const { return m_inbox; }

    // `durable`: with the journal records and the folder sync a durable bridge needs.
    void Run(const QString& name, bool durable = false)
    {
        const QString path = QDir(m_inbox).filePath(name);
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        QByteArray bytes = in.readAll();
        in.close();
        const QByteArray identity
            = name.toUtf8() + ' ' + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
        if (durable)
            SyncedWrite(Journal(), "sending " + identity + '\n');

        const std::string reply = bench::BareCurlPost(m_url, m_body);
        if (durable)
            SyncedWrite(Journal(), "answered " + identity + ' ' + QByteArray::fromStdString(reply) + '\n');

        bytes += "\r\n[Sonuc]\r\nCevap=" + QByteArray::fromStdString(reply) + "\r\n";
        const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".tmp"));
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        SyncedWrite(fd, bytes);
        ::close(fd);
        const QByteArray target = QFile::encodeName(path);
        ::rename(temporary.constData(), target.constData());
        if (durable && fsync(Folder()) != 0)
            std::fprintf(stderr, "cannot sync the inbox\n");
        ::rename(target.constData(), QFile::encodeName(m_inbox + QStringLiteral("/onay/") + name).constData());
        if (durable)
            SyncedWrite(Journal(), "closed " + identity + '\n');
    }

private:
    int Journal()
    {
        if (m_journal < 0)
            m_journal = ::open(QFile::encodeName(m_inbox + QStringLiteral("/../journal")).constData(),
                O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        return m_journal;
    }
    int Folder()
    {
        if (m_folder < 0)
            m_folder = ::open(QFile::encodeName(m_inbox).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return m_folder;
    }

    QString m_inbox;
    std::string m_url, m_body;
    int m_journal = -1, m_folder = -1;
};

// The bridge over a folder of its own, with its operator window, the automatic service's timer
// stopped (the bench runs the passes).
QString MadeFolder(const QString& path)
{
    QDir().mkpath(QDir(path).filePath(QStringLiteral("tavro")));
    return path;
}

// The states a shop's window is in: hidden in the tray most of the day (hidden: the view takes
// nothing in, as in the tray), minimised (a desktop without a notification area), shown.
enum class WindowState { Hidden, Minimised, Shown };

const char* StateName(WindowState state)
{
    static const char* const names[] = { "hidden", "minimised", "shown" };
    return names[int(state)];
}

struct Window {
    QString folder;
    Bridge bridge { folder };
    TAnaForm form { bridge };

    Window(const QString& parent, const QString& name, bool shown)
        : Window(parent, name, shown ? WindowState::Shown : WindowState::Hidden)
    {
    }
    Window(const QString& parent, const QString& name, WindowState state)
        : folder(MadeFolder(QDir(parent).filePath(name)))
    {
        form.tmrOto->stop();
        form.show();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        if (state == WindowState::Hidden)
            form.hide();
        else if (state == WindowState::Minimised)
            form.showMinimized();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    QString Inbox() const { return QDir(folder).filePath(QStringLiteral("tavro")); }

    // Drops the jobs and runs one pass; ms for the pass, and the syncs it asked for.
    std::pair<double, long> Pass(const QByteArray& job, const QStringList& names)
    {
        for (const QString& name : names)
            Drop(Inbox(), name, job);
        const long before = test::SyncCount;
        const double ms = bench::TimeMs([&] { bridge.Poller.RunPass(); });
        return { ms, test::SyncCount - before };
    }
};

QStringList Names(const char* prefix, int from, int count)
{
    QStringList names;
    for (int i = from; i < from + count; ++i)
        names << QStringLiteral("%1-%2.ini").arg(QLatin1String(prefix)).arg(i, 6, 10, QLatin1Char('0'));
    return names;
}

int RunMemory(int jobs, const QString& parent)
{
    test::SimProcess sim;
    const QByteArray job = bench::SaleJob("127.0.0.1", sim.HttpPort());
    QTemporaryDir folder(QDir(parent).filePath(QStringLiteral("orvento-bench-XXXXXX")));
    Window shown(folder.path(), QStringLiteral("shown"), true);
    const int batch = 500;
    double half = 0;
    for (int done = 0; done < jobs; done += batch) {
        shown.Pass(job, Names("job", done, batch));
        if (done + batch == jobs / 2)
            half = bench::ResidentMb();
    }
    const double all = bench::ResidentMb();
    std::printf("memory: the window shown, %d sale jobs through the poll pass in passes of %d (log view at its "
                "cap of %d lines), files in %s\n\n",
        jobs, batch, 10000, qPrintable(parent));
    std::printf("| after %6d jobs | %8.1f MB |\n| after %6d jobs | %8.1f MB |\n| growth           | %8.1f MB | "
                "goal < 5 MB: %s |\n",
        jobs / 2, half, jobs, all, all - half, all - half < 5 ? "met" : "MISSED");
    return 0;
}

// The floor's job posts the sale body the bridge sent to the stand-in (after its first job).
FloorJob FloorOf(test::SimProcess& sim, const QString& folder)
{
    std::string body;
    for (const test::JournalEntry& entry : sim.Journal())
        if (entry.Target == "/CompleteSale")
            body = entry.Body;
    return FloorJob(folder + QStringLiteral("/floor"),
        "http://127.0.0.1:" + std::to_string(sim.HttpPort()) + "/CompleteSale", body);
}

int RunOnly(const std::string& side, int jobs, const QString& parent)
{
    test::SimProcess sim;
    const QByteArray job = bench::SaleJob("127.0.0.1", sim.HttpPort());
    QTemporaryDir folder(QDir(parent).filePath(QStringLiteral("orvento-bench-XXXXXX")));
    if (side == "floor") {
        Window warm(folder.path(), QStringLiteral("warm"), false);
        warm.Pass(job, Names("warm", 0, 1));
        FloorJob floor = FloorOf(sim, folder.path());
        for (const QString& name : Names("job", 0, jobs)) {
            bench::WriteFile(QDir(floor.Inbox()).filePath(name), job);
            floor.Run(name);
        }
        return 0;
    }
    Window window(folder.path(), QStringLiteral("only"), side == "shown");
    window.Pass(job, Names("warm", 0, 1));
    long syncs = 0;
    const double ms = bench::TimeMs([&] {
        for (int i = 0; i < jobs; ++i)
            syncs += window.Pass(job, Names("job", i, 1)).second;
    });
    std::printf("%s: %d jobs, %.3f ms a job with dropping the file, %.1f syncs a job\n", side.c_str(), jobs, ms / jobs,
        double(syncs) / jobs);
    return 0;
}

// A sale of `items` short item sections, with LF line ends so that 150,000 of them stay under the
// 8 MiB a job file may have (written back with CR LF, it is larger).
QByteArray LargeSale(int items, int port = 4568)
{
    QByteArray job = "[YazarKasa]\nIP=127.0.0.1\nPort=" + QByteArray::number(port)
        + "\nSeriNo=AT0000124707\nTip=SATIŞ\n"
                     "[Fis]\nOnay=0\nAltToplam=60\nOdemeTuru=1\nOdemeTutari=60\n"
                     "[Musteri]\neSenaryo=1\nAdi=Ayşe\nSoyadi=Yılmaz\n";
    job.reserve(items * 52 + job.size());
    for (int i = 1; i <= items; ++i)
        job += "[" + QByteArray::number(i) + "]\nKalemAdi=Çay\nMiktar=2\nFiyat=15\nBirim=ADET\n";
    return job;
}

// One item section of `keys` keys (its five among them, last), and `repeats` sections of the same
// name, each an item that reads the first one's values.
QByteArray ManyKeys(int keys, int repeats)
{
    QByteArray job = "[YazarKasa]\r\nTip=SATIŞ\r\n[Musteri]\r\neSenaryo=1\r\n[1]\r\n";
    for (int i = 0; i < keys - 5; ++i)
        job += "k" + QByteArray::number(i) + "=v\r\n";
    job += "KalemAdi=Çay\r\nKisimNo=1\r\nMiktar=2\r\nFiyat=15\r\nBirim=ADET\r\n";
    for (int i = 0; i < repeats; ++i)
        job += "[1]\r\n";
    return job;
}

std::string PaymentTypesReply(int types)
{
    std::string reply = R"({"HasError":false,"Data":{"PaymentMediators":[)";
    for (int i = 1; i <= types; ++i)
        reply += (i > 1 ? R"(,{"Id":)" : R"({"Id":)") + std::to_string(i) + R"(,"Name":"ÖDEME TİPİ )"
            + std::to_string(i) + R"("})";
    return reply + "]}}";
}

// The floor: the file read, and as many bytes written back as one new file, synced and renamed
// over it.
double FloorMs(const QString& path, qsizetype written)
{
    return bench::TimeMs([&] {
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        QByteArray bytes = in.readAll();
        in.close();
        bytes.resize(written);
        const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".tmp"));
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || fsync(fd) != 0)
            std::fprintf(stderr, "cannot write %s\n", temporary.constData());
        ::close(fd);
        ::rename(temporary.constData(), QFile::encodeName(path).constData());
    });
}

int RunLarge(int rounds, const QString& parent)
{
    QTemporaryDir folder(QDir(parent).filePath(QStringLiteral("orvento-bench-XXXXXX")));
    Bridge bridge(folder.path());
    bench::WriteFile(QDir(folder.path()).filePath(QStringLiteral("birim.ini")), "[Birim]\r\nADET=C62\r\n");
    const QString jobPath = QDir(folder.path()).filePath(QStringLiteral("is.ini"));
    const QString odeme = QDir(folder.path()).filePath(QString::fromLatin1(PaymentTypesFileName));

    // A job read, its body built, the answer written back: what the poll pass does around the exchange.
    const auto sale = [&](const QByteArray& bytes, const char* name) {
        bench::PairedSeries series { name, {}, {} };
        std::vector<double> read, body, written;
        qsizetype bodySize = 0;
        for (int i = 0; i < rounds; ++i) {
            bench::WriteFile(jobPath, bytes);
            std::optional<JobFile> job;
            read.push_back(bench::TimeMs([&] { job = JobFile::Open(jobPath); }));
            body.push_back(
                bench::TimeMs([&] { bodySize = BuildSaleBody(bridge.Link, *job).value_or(QString()).size(); }));
            written.push_back(bench::TimeMs([&] {
                job->WriteInteger(QStringLiteral("Fis"), QStringLiteral("Onay"), 1);
                job->WriteString(QStringLiteral("Sonuc"), QStringLiteral("FaturaNo"), QStringLiteral("ORV2026000000001"));
                job->Save();
            }));
            series.Add(read.back() + body.back() + written.back(), FloorMs(jobPath, QFileInfo(jobPath).size()));
        }
        series.Print(0);
        std::printf("|   of which read, body, write-back | %.1f, %.1f, %.1f ms (medians) |\n",
            bench::Spread::Of(read).Median, bench::Spread::Of(body).Median, bench::Spread::Of(written).Median);
        return bodySize;
    };

    std::printf("large files: rounds of %d, files in %s (ms)\n\n", rounds, qPrintable(parent));
    bench::PairedSeries::PrintHeader("bridge ms (p10-p90)", "floor ms (p10-p90)");
    const QByteArray items = LargeSale(150000);
    const qsizetype body1 = sale(items, "150,000 items: read, body, write-back");
    const QByteArray keys = ManyKeys(200000, 50000);
    const qsizetype body2 = sale(keys, "200,000 keys in one item, 50,000 repeats");

    const DeviceReply reply = DeviceReply::Parse(QString::fromStdString(PaymentTypesReply(20000)));
    bench::PairedSeries types { "20,000 payment types", {}, {} };
    for (int i = 0; i < rounds; ++i) {
        QFile::remove(odeme);
        const double ms = bench::TimeMs([&] { WritePaymentTypes(bridge.Link, reply.Root()); });
        types.Add(ms, FloorMs(odeme, QFileInfo(odeme).size()));
    }
    types.Print(0);
    std::printf("\nfiles: %.2f MiB of 150,000 items (sale body %.1f million characters), %.2f MiB of 200,000 "
                "keys (body %.1f million), odeme.ini %.2f MiB; goal: each under 1,000 ms\n",
        double(items.size()) / 1048576.0, double(body1) / 1e6, double(keys.size()) / 1048576.0, double(body2) / 1e6,
        double(QFileInfo(odeme).size()) / 1048576.0);
    return 0;
}

// CPU time of this process so far (every thread, user and system), in ms: what a job costs the
// program itself, apart from the stand-in's work and the machine's other load.
double CpuMs()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

int RunLargeSale(int rounds, const QString& parent, const std::vector<WindowState>& states)
{
    test::SimProcess sim;
    const QByteArray small = bench::SaleJob("127.0.0.1", sim.HttpPort());
    const QByteArray large = LargeSale(150000, sim.HttpPort());
    QTemporaryDir folder(QDir(parent).filePath(QStringLiteral("orvento-bench-XXXXXX")));
    const auto settle = [] {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    };
    std::printf("large sale: 150,000 items (%.2f MiB) through the poll pass against yazarkasa-sim over HTTP, drop "
                "to filed, %d rounds a state, files in %s, platform %s\n\n",
        double(large.size()) / 1048576.0, rounds, qPrintable(parent), qPrintable(QGuiApplication::platformName()));
    std::printf("| window | drop→filed ms median (min-max) | the program's CPU ms | resident MB at rest before | after "
                "| growth | goal |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const WindowState state : states) {
        Window window(folder.path(), QString::fromLatin1(StateName(state)), state);
        // Paired and warmed with small sales: the resident memory at rest of a working program.
        window.Pass(small, Names("warm", 0, 5));
        settle();
        const double before = bench::ResidentMb();
        std::vector<double> ms, cpu;
        for (int i = 0; i < rounds; ++i) {
            const double cpuBefore = CpuMs();
            ms.push_back(window.Pass(large, Names("large", i, 1)).first);
            cpu.push_back(CpuMs() - cpuBefore);
            settle();
        }
        const double after = bench::ResidentMb();
        const bench::Spread spread = bench::Spread::Of(ms);
        std::printf("| %s | %.0f (%.0f-%.0f) | %.0f | %.1f | %.1f | %.1f | under 1,000 ms: %s; growth under 20 MB: %s |\n",
            StateName(state), spread.Median, *std::min_element(ms.begin(), ms.end()),
            *std::max_element(ms.begin(), ms.end()), bench::Spread::Of(cpu).Median, before, after, after - before,
            spread.Median < 1000 ? "met" : "MISSED", after - before < 20 ? "met" : "MISSED");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    bench::OffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc > 1 && argv[1] == std::string("--memory"))
        return RunMemory(
            argc > 2 ? std::atoi(argv[2]) : 20000, argc > 3 ? QString::fromLocal8Bit(argv[3]) : QDir::tempPath());

    if (argc > 1 && argv[1] == std::string("--large-sale")) {
        // One state alone measures its memory apart from what another state's window left.
        std::vector<WindowState> states { WindowState::Hidden, WindowState::Minimised, WindowState::Shown };
        if (argc > 4)
            std::erase_if(states, [&](WindowState state) { return argv[4] != std::string(StateName(state)); });
        return RunLargeSale(argc > 2 ? std::atoi(argv[2]) : 3,
            argc > 3 ? QString::fromLocal8Bit(argv[3]) : QDir::tempPath(), states);
    }

    if (argc > 1 && argv[1] == std::string("--large"))
        return RunLarge(
            argc > 2 ? std::atoi(argv[2]) : 5, argc > 3 ? QString::fromLocal8Bit(argv[3]) : QDir::tempPath());

    if (argc > 2 && argv[1] == std::string("--only"))
        return RunOnly(argv[2], argc > 3 ? std::atoi(argv[3]) : 1000,
            argc > 4 ? QString::fromLocal8Bit(argv[4]) : QDir::tempPath());

    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    const QString parent = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    const int drain = 1000;
    QTemporaryDir folder(QDir(parent).filePath(QStringLiteral("orvento-bench-XXXXXX")));

    test::SimProcess sim;
    const QByteArray job = bench::SaleJob("127.0.0.1", sim.HttpPort());
    Window hidden(folder.path(), QStringLiteral("hidden"), false), shown(folder.path(), QStringLiteral("shown"), true);
    // The first job pairs with the device; its sale body is the floor's.
    hidden.Pass(job, Names("warm", 0, 1));
    shown.Pass(job, Names("warm", 0, 1));
    FloorJob floor = FloorOf(sim, folder.path());

    auto floorJob = [&](const QString& name, bool durable) {
        Drop(floor.Inbox(), name, job);
        const long before = test::SyncCount;
        const double ms = bench::TimeMs([&] { floor.Run(name, durable); });
        return std::pair<double, long> { ms, test::SyncCount - before };
    };

    static const char* const FloorPrefix[6] = { "", "a-", "", "b-", "c-", "d-" };
    bench::PairedSeries hiddenJob { "a job, window hidden", {}, {} };
    bench::PairedSeries shownJob { "a job, window shown", {}, {} };
    bench::PairedSeries hiddenDurable { "hidden, durable floor", {}, {} };
    bench::PairedSeries shownDurable { "shown, durable floor", {}, {} };
    long bridgeSyncs = 0, floorSyncs = 0, durableSyncs = 0;
    for (int i = 0; i < rounds; ++i) {
        std::array<std::pair<double, long>, 6> r {};
        for (int s = 0; s < 6; ++s) {
            const int step = (s + i) % 6;
            const QStringList name = Names("job", i, 1);
            if (step == 0)
                r[0] = hidden.Pass(job, name);
            else if (step == 2)
                r[2] = shown.Pass(job, name);
            else // the two floors, twice each: one beside each window
                r[size_t(step)] = floorJob(QLatin1String(FloorPrefix[step]) + name[0], step >= 4);
        }
        hiddenJob.Add(r[0].first, r[1].first);
        shownJob.Add(r[2].first, r[3].first);
        hiddenDurable.Add(r[0].first, r[4].first);
        shownDurable.Add(r[2].first, r[5].first);
        bridgeSyncs += r[0].second;
        floorSyncs += r[1].second;
        durableSyncs += r[4].second;
    }

    // A full inbox drained in one pass.
    const auto hiddenDrain = hidden.Pass(job, Names("drain", 0, drain));
    const auto shownDrain = shown.Pass(job, Names("drain", 0, drain));
    const QStringList floorNames = Names("drain", 0, drain);
    for (const QString& name : floorNames)
        bench::WriteFile(QDir(floor.Inbox()).filePath(name), job);
    const double floorDrain = bench::TimeMs([&] {
        for (const QString& name : floorNames)
            floor.Run(name);
    });

    std::printf("job: a sale job through the poll pass against a floor that reads it, posts it with libcurl, writes "
                "the answer back atomically with a sync and renames it into the archive; HTTP to yazarkasa-sim, %d "
                "rounds, files in %s, platform %s (ms)\n\n",
        rounds, qPrintable(parent), qPrintable(QGuiApplication::platformName()));
    bench::PairedSeries::PrintHeader("poll pass ms (p10-p90)", "floor ms (p10-p90)");
    hiddenJob.Print(0);
    shownJob.Print(0);
    hiddenDurable.Print(1.3);
    shownDurable.Print(2.0);
    const double perJob = double(bridgeSyncs) / rounds;
    std::printf("\nfloors: the bare one reads, posts, writes the answer back with a sync and renames; the durable "
                "one adds a synced journal record before sending, on the answer and at the close, and syncs the "
                "folder after the write-back\n");
    std::printf("syncs to the disk per job: poll pass %.1f (goal at most 4: %s), floor %.1f, durable floor %.1f\n",
        perJob, perJob <= 4 ? "met" : "MISSED", double(floorSyncs) / rounds, double(durableSyncs) / rounds);
    auto rate = [&](double ms) { return drain / (ms / 1000.0); };
    std::printf("\n%d jobs in one pass: window hidden %.0f jobs/s, window shown %.0f jobs/s, floor %.0f jobs/s "
                "(%.2fx and %.2fx the floor's time); syncs to the disk per job in the pass %.2f\n",
        drain, rate(hiddenDrain.first), rate(shownDrain.first), rate(floorDrain), hiddenDrain.first / floorDrain,
        shownDrain.first / floorDrain, double(hiddenDrain.second) / drain);
    return 0;
}
