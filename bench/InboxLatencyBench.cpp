// From a sale appearing in tavro/ to its request reaching the device and to its file arriving in
// tavro/onay/: the program as shipped (its own executable, window hidden) against (a) the user's
// alternative, an inotify + curl-per-job script (bench/inotify-curl.sh), and (b) the floor, a thread
// in this process that sees the rename, posts the sale with libcurl, writes the answer with a sync
// and renames the file into onay/. Each sale is written beside the inbox and renamed in at a random
// moment (a pause of up to a second before each round of three), one subject after another in
// turns, each job left to finish before the next. The stand-in journals when each request arrived
// (to the millisecond); a watcher on the three onay/ folders notes when each file arrives there.
// Then the program's idle wake-ups with the window hidden.
//
//   InboxLatencyBench [jobs] [folder] [--program PATH] [--scheme http|https] [--disk-probe]
//
// --disk-probe syncs a 4 KB write in the folder every 50 ms meanwhile and prints the longest sync
// during each of the program's slowest jobs: a stall of the disk, not of the program, shows there.

#include "BareCurl.h"
#include "SaleJob.h"

#include "support/HttpsPortLock.h"
#include "support/SimProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace orvento;

namespace {

constexpr int Subjects = 3;
const char* const SubjectNames[Subjects] = { "program", "script", "floor" };
enum Subject { Program, Script, Floor };

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string Marker(int subject, int job)
{
    return "LAT-" + std::to_string(subject) + "-" + std::to_string(job);
}

// A program started in a process group of its own, so that stopping it stops what it started.
class Started {
public:
    Started(const std::string& program, std::vector<std::string> args, const QString& folder)
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setpgid(0, 0);
            if (::chdir(QFile::encodeName(folder).constData()) != 0)
                ::_exit(126);
            std::vector<char*> argv { const_cast<char*>(program.c_str()) };
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::setpgid(m_pid, m_pid);
    }
    ~Started()
    {
        ::kill(-m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// Voluntary context switches of every thread of a process so far: each is a thread going to sleep
// until something wakes it.
long ContextSwitches(pid_t pid)
{
    long total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLong();
    }
    return total;
}

// Calls `seen` with each name that arrives in one of `folders` (its index), from a thread of its own.
class ArrivalWatcher {
public:
    using Seen = std::function<void(int, const std::string&)>;
    ArrivalWatcher(const std::vector<QString>& folders, uint32_t mask, Seen seen)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
        , m_seen(std::move(seen))
    {
        for (const QString& folder : folders)
            m_watches.push_back(inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), mask));
        m_thread = std::thread([this] { Run(); });
    }
    ~ArrivalWatcher()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }

private:
    void Run()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        while (!m_stop) {
            pollfd p { m_fd, POLLIN, 0 };
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t size = ::read(m_fd, buffer, sizeof buffer);
            for (const char* at = buffer; size > 0 && at < buffer + size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                at += sizeof(inotify_event) + event->len;
                if (event->len == 0)
                    continue;
                const auto which = std::find(m_watches.begin(), m_watches.end(), event->wd);
                if (which != m_watches.end())
                    m_seen(int(which - m_watches.begin()), event->name);
            }
        }
    }

    int m_fd;
    std::vector<int> m_watches;
    Seen m_seen;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// The floor: what any bridge must do for a sale renamed into its inbox.
class FloorBridge {
public:
    FloorBridge(const QString& root, std::string url, std::string bodyTemplate)
        : m_root(root)
        , m_url(std::move(url))
        , m_template(std::move(bodyTemplate))
        , m_watcher({ Inbox() }, IN_MOVED_TO, [this](int, const std::string& name) { Handle(name); })
    {
    }

private:
    QString Inbox() const { return m_root + QStringLiteral("/tavro"); }

    void Handle(const std::string& name)
    {
        const QString path = Inbox() + u'/' + QString::fromStdString(name);
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return;
        QByteArray bytes = in.readAll();
        in.close();
        const qsizetype at = bytes.indexOf("EkBilgi=") + 8;
        const std::string marker = bytes.mid(at, bytes.indexOf('\r', at) - at).toStdString();
        std::string body = m_template;
        body.replace(body.find("@EKBILGI@"), 9, marker);
        bytes += "\r\n[Sonuc]\r\nCevap=" + QByteArray::fromStdString(bench::BareCurlPost(m_url, body)) + "\r\n";
        const QByteArray temporary = QFile::encodeName(m_root + QStringLiteral("/answer.tmp"));
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
            std::fprintf(stderr, "floor: cannot write %s\n", temporary.constData());
        ::close(fd);
        ::rename(temporary.constData(),
            QFile::encodeName(Inbox() + QStringLiteral("/onay/") + QString::fromStdString(name)).constData());
        ::unlink(QFile::encodeName(path).constData());
    }

    QString m_root;
    std::string m_url, m_template;
    ArrivalWatcher m_watcher;
};

// A 4 KB write synced every 50 ms in the folder, timed, from a thread of its own.
class DiskProbe {
public:
    explicit DiskProbe(const QString& folder)
        : m_path(QFile::encodeName(folder + QStringLiteral("/disk-probe")))
        , m_thread([this] { Run(); })
    {
    }
    ~DiskProbe()
    {
        m_stop = true;
        m_thread.join();
        ::unlink(m_path.constData());
    }
    // The longest sync that overlapped [from, to] (NowMs), 0 when none did.
    double LongestDuring(double from, double to) const
    {
        std::lock_guard guard(m_mutex);
        double longest = 0;
        for (const auto& [start, end] : m_syncs)
            if (start <= to && end >= from)
                longest = std::max(longest, end - start);
        return longest;
    }
    std::vector<double> Durations() const
    {
        std::lock_guard guard(m_mutex);
        std::vector<double> durations;
        for (const auto& [start, end] : m_syncs)
            durations.push_back(end - start);
        return durations;
    }

private:
    void Run()
    {
        const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const std::vector<char> block(4096, 'x');
        while (fd >= 0 && !m_stop) {
            const double start = NowMs();
            if (::pwrite(fd, block.data(), block.size(), 0) != ssize_t(block.size()) || ::fsync(fd) != 0)
                break;
            const double end = NowMs();
            {
                std::lock_guard guard(m_mutex);
                m_syncs.emplace_back(start, end);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (fd >= 0)
            ::close(fd);
    }

    QByteArray m_path;
    mutable std::mutex m_mutex;
    std::vector<std::pair<double, double>> m_syncs;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

struct Figures {
    double Min = 0, Median = 0, P90 = 0, Max = 0;
    int Count = 0;
    static Figures Of(std::vector<double> v)
    {
        Figures f;
        f.Count = int(v.size());
        if (v.empty())
            return f;
        std::sort(v.begin(), v.end());
        auto at = [&](double q) { return v[size_t(q * double(v.size() - 1) + 0.5)]; };
        f.Min = v.front();
        f.Median = at(0.5);
        f.P90 = at(0.9);
        f.Max = v.back();
        return f;
    }
    std::string Text() const
    {
        char text[96];
        std::snprintf(text, sizeof text, "%6.1f %6.1f %6.1f %7.1f", Min, Median, P90, Max);
        return text;
    }
};

struct Options {
    int Jobs = 200;
    QString Folder = QDir::tempPath();
    std::string Program = ORVENTO_CONNECTION_PATH;
    std::vector<std::string> Schemes { "http", "https" };
    std::string Script = ORVENTO_BENCH_SCRIPT;
    bool DiskProbe = false;
};

int RunScheme(const Options& options, const std::string& scheme)
{
    const bool https = scheme == "https";
    std::unique_ptr<test::HttpsPortLock> lock;
    if (https)
        lock = std::make_unique<test::HttpsPortLock>();
    test::SimProcess sim(https ? test::HttpsPortLock::SimArguments() : std::vector<std::string> {});
    const std::string ip = https ? "[::1]" : "127.0.0.1";
    const uint16_t port = https ? 4567 : sim.HttpPort();
    const std::string url = (https ? "https://" : "http://") + ip + ":" + std::to_string(port) + "/CompleteSale";

    QTemporaryDir root(QDir(options.Folder).filePath(QStringLiteral("orvento-latency-XXXXXX")));
    std::array<QString, Subjects> folders;
    for (int s = 0; s < Subjects; ++s) {
        folders[s] = root.filePath(QString::fromLatin1(SubjectNames[s]));
        QDir().mkpath(folders[s] + QStringLiteral("/tavro/onay"));
        QDir().mkpath(folders[s] + QStringLiteral("/staging"));
    }

    std::mutex mutex;
    std::condition_variable arrived;
    std::map<std::pair<int, std::string>, double> filedAt;
    ArrivalWatcher onay({ folders[0] + QStringLiteral("/tavro/onay"), folders[1] + QStringLiteral("/tavro/onay"),
                            folders[2] + QStringLiteral("/tavro/onay") },
        IN_MOVED_TO | IN_CREATE, [&](int subject, const std::string& name) {
            const double now = NowMs();
            std::lock_guard guard(mutex);
            filedAt.emplace(std::make_pair(subject, name), now);
            arrived.notify_all();
        });

    std::map<std::pair<int, int>, double> droppedAt;
    // Drops a job and waits until it is filed; false when it never was.
    auto drop = [&](int subject, int job) {
        const QString name = QStringLiteral("satis-%1.ini").arg(job, 6, 10, QLatin1Char('0'));
        const QString staged = folders[subject] + QStringLiteral("/staging/") + name;
        bench::WriteFile(staged,
            bench::SaleJob(QByteArray::fromStdString(ip), port, QByteArray::fromStdString(Marker(subject, job))));
        const double at = NowMs();
        if (::rename(QFile::encodeName(staged).constData(),
                QFile::encodeName(folders[subject] + QStringLiteral("/tavro/") + name).constData())
            != 0)
            return false;
        droppedAt[{ subject, job }] = at;
        std::unique_lock guard(mutex);
        return arrived.wait_for(guard, std::chrono::seconds(10), [&] {
            return filedAt.count({ subject, name.toStdString() }) > 0;
        });
    };

    // The program as shipped, from a folder of its own; the window hides after the first pass.
    const QString executable = folders[Program] + QStringLiteral("/orvento-connection");
    QFile::copy(QString::fromStdString(options.Program), executable);
    Started program(executable.toStdString(), {}, folders[Program]);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (!drop(Program, -1)) { // pairs with the device too
        std::fprintf(stderr, "the program filed no job\n");
        return 1;
    }
    std::string body;
    for (const test::JournalEntry& entry : sim.Journal())
        if (entry.Target == "/CompleteSale")
            body = entry.Body;
    const size_t markerAt = body.find(Marker(Program, -1));
    if (markerAt == std::string::npos) {
        std::fprintf(stderr, "no sale body seen\n");
        return 1;
    }
    body.replace(markerAt, Marker(Program, -1).size(), "@EKBILGI@");
    const QString templatePath = root.filePath(QStringLiteral("body.json"));
    bench::WriteFile(templatePath, QByteArray::fromStdString(body));

    Started script("/bin/bash",
        { options.Script, (folders[Script] + QStringLiteral("/tavro")).toStdString(), url, templatePath.toStdString() },
        folders[Script]);
    FloorBridge floor(folders[Floor], url, body);
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // inotifywait sets up its watch
    for (int s = Script; s < Subjects; ++s)
        if (!drop(s, -1))
            std::fprintf(stderr, "%s filed no job\n", SubjectNames[s]);

    std::optional<DiskProbe> probe;
    if (options.DiskProbe)
        probe.emplace(root.path());
    // One pause of up to a second per round, so that each round's drops fall at any moment of a
    // one-second tick, and short ones between the three subjects.
    std::mt19937 random(2026);
    std::uniform_int_distribution<int> pause(0, 999), gap(0, 50);
    int lost = 0;
    for (int job = 0; job < options.Jobs; ++job) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        for (int k = 0; k < Subjects; ++k) {
            const int subject = (job + k) % Subjects;
            if (!drop(subject, job))
                ++lost;
            std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
        }
    }

    // Idle: the program hidden with nothing to do, once the last job's work has settled.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const int idleSeconds = 20;
    const long before = ContextSwitches(program.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const double wakeups = double(ContextSwitches(program.Pid()) - before) / idleSeconds;

    std::array<std::vector<double>, Subjects> toRequest, toFiled;
    // The program's slowest jobs, to tell a late pass (drop -> request) from a slow exchange or disk.
    std::map<int, std::pair<double, double>> programJobs;
    const std::regex marker("LAT-(\\d)-(\\d+)");
    for (const test::JournalEntry& entry : sim.Journal()) {
        std::smatch m;
        if (entry.Target != "/CompleteSale" || !std::regex_search(entry.Body, m, marker))
            continue;
        const auto dropped = droppedAt.find({ std::stoi(m[1]), std::stoi(m[2]) });
        if (dropped == droppedAt.end() || std::stoi(m[2]) < 0)
            continue;
        const QDateTime at
            = QDateTime::fromString(QString::fromStdString(entry.Time), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        toRequest[size_t(std::stoi(m[1]))].push_back(double(at.toMSecsSinceEpoch()) - dropped->second);
        if (std::stoi(m[1]) == Program)
            programJobs[std::stoi(m[2])].first = double(at.toMSecsSinceEpoch()) - dropped->second;
    }
    for (const auto& [key, at] : droppedAt) {
        if (key.second < 0)
            continue;
        const QString name = QStringLiteral("satis-%1.ini").arg(key.second, 6, 10, QLatin1Char('0'));
        const auto filed = filedAt.find({ key.first, name.toStdString() });
        if (filed != filedAt.end())
            toFiled[size_t(key.first)].push_back(filed->second - at);
        if (filed != filedAt.end() && key.first == Program)
            programJobs[key.second].second = filed->second - at;
    }

    QString fs = QStringLiteral("?");
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (mounts.open(QIODevice::ReadOnly)) {
        size_t best = 0;
        const QByteArray path = QFile::encodeName(QFileInfo(options.Folder).canonicalFilePath());
        for (const QByteArray& line : mounts.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() > 2 && (path == fields[1] || path.startsWith(fields[1] + (fields[1] == "/" ? "" : "/")))
                && size_t(fields[1].size()) >= best) {
                best = size_t(fields[1].size());
                fs = QString::fromLatin1(fields[2]);
            }
        }
    }
    std::printf("\n%s, %s (%s), %d sales each, dropped by rename; ms, min median p90 max (the stand-in journals to "
                "the millisecond)\n",
        scheme.c_str(), qPrintable(fs), qPrintable(options.Folder), options.Jobs);
    std::printf("| %-8s | %-30s | %-30s |\n", "subject", "drop -> request", "drop -> filed");
    std::array<Figures, Subjects> filed;
    for (int s = 0; s < Subjects; ++s) {
        filed[size_t(s)] = Figures::Of(toFiled[size_t(s)]);
        std::printf("| %-8s | %-30s | %-30s |\n", SubjectNames[s], Figures::Of(toRequest[size_t(s)]).Text().c_str(),
            filed[size_t(s)].Text().c_str());
    }
    std::vector<std::pair<double, int>> slowest;
    for (const auto& [job, times] : programJobs)
        slowest.emplace_back(times.second, job);
    std::sort(slowest.rbegin(), slowest.rend());
    std::printf("program's slowest (drop -> request / drop -> filed, ms");
    std::printf(probe ? "; the longest disk sync meanwhile):" : "):");
    for (size_t i = 0; i < std::min<size_t>(3, slowest.size()); ++i) {
        const int job = slowest[i].second;
        std::printf(" job %d %.1f / %.1f", job, programJobs[job].first, slowest[i].first);
        if (probe) {
            const double dropped = droppedAt[{ Program, job }];
            std::printf(" (%.1f)", probe->LongestDuring(dropped, dropped + slowest[i].first));
        }
        std::printf(";");
    }
    std::printf("\n");
    if (probe)
        std::printf("disk syncs of 4 KB every 50 ms meanwhile: %s ms (min median p90 max)\n",
            Figures::Of(probe->Durations()).Text().c_str());
    const Figures& p = filed[Program];
    const Figures& a = filed[Script];
    std::printf("goals: drop->filed median <= 60 ms: %s; p90 <= 150 ms: %s; ahead of the script on every percentile: "
                "%s\n",
        p.Median <= 60 ? "met" : "MISSED", p.P90 <= 150 ? "met" : "MISSED",
        p.Min < a.Min && p.Median < a.Median && p.P90 < a.P90 && p.Max < a.Max ? "met" : "MISSED");
    std::printf(
        "program idle, window hidden: %.1f wake-ups/s over %d s; jobs never filed: %d\n", wakeups, idleSeconds, lost);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--program" && i + 1 < argc)
            options.Program = argv[++i];
        else if (arg == "--disk-probe")
            options.DiskProbe = true;
        else if (arg == "--scheme" && i + 1 < argc)
            options.Schemes = { argv[++i] };
        else
            positional.push_back(arg);
    }
    if (!positional.empty())
        options.Jobs = std::atoi(positional[0].c_str());
    if (positional.size() > 1)
        options.Folder = QString::fromStdString(positional[1]);
    // The program as the shops run it, without a display here.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::printf("latency: the program (%s) against the inotify + curl script and the floor\n", options.Program.c_str());
    for (const std::string& scheme : options.Schemes)
        if (RunScheme(options, scheme) != 0)
            return 1;
    return 0;
}
