#include "app/DailyLogFile.h"

#include "app/ApplicationTitle.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace orvento {
namespace {

const QString DateFormat = QStringLiteral("yyyy-MM-dd");
const QString Suffix = QStringLiteral(".log");

QString ShownPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

QString LogStartLine(const DeviceFields& device)
{
    return QStringLiteral("=== ") + QString::fromUtf8(ApplicationTitle) + QStringLiteral(" başladı; cihaz ")
        + device.eIpAdres + u':' + device.cbPort + u' ' + device.eATKodu + QStringLiteral(" ===");
}

QString LogLineAsShown(const QString& line)
{
    // Nearly every line holds none of them: kept as it is, a request body of kilobytes included.
    const auto special = [](QChar c) {
        const char16_t u = c.unicode();
        return u == 0x2028 || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
    };
    if (std::none_of(line.begin(), line.end(), special))
        return line;
    QString shown;
    shown.reserve(line.size());
    for (const QChar c : line) {
        switch (c.unicode()) {
        case 0x2028:
        case 0x2029:
        case 0xFDD0:
        case 0xFDD1:
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            break;
        default:
            shown += c;
        }
    }
    return shown;
}

DailyLogFile::DailyLogFile(const QString& baseFolder, const Clock& clock, const SettingsStore& settings)
    : m_folder(QDir(baseFolder).filePath(QString::fromLatin1(FolderName)))
    , m_clock(clock)
    , m_settings(settings)
    , m_writer(QThread::create([this] { WriterLoop(); }))
{
    m_writer->start();
}

DailyLogFile::~DailyLogFile()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_writer->wait();
}

QString DailyLogFile::PathFor(const QDate& day) const
{
    return QDir(m_folder).filePath(day.toString(DateFormat) + Suffix);
}

int DailyLogFile::RetentionDays() const
{
    bool ok = false;
    const int days = m_settings
                         .LoadSetting(QString::fromLatin1(RetentionKey), QString::number(DefaultRetentionDays),
                             QString::fromLatin1(RetentionSection))
                         .toInt(&ok);
    return ok && days >= 0 ? days : DefaultRetentionDays;
}

void DailyLogFile::Start(const DeviceFields& device)
{
    const QDateTime now = m_clock.Now();
    EnterDay(now.date());
    Hand({ now, { LogStartLine(device), QString() }, {} });
    Flush();
}

void DailyLogFile::Append(const QStringList& lines)
{
    const QDateTime now = m_clock.Now();
    if (now.date() != m_day)
        EnterDay(now.date());
    Hand({ now, lines, {} });
}

void DailyLogFile::NewDayCheck()
{
    const QDate today = m_clock.Now().date();
    if (today != m_day)
        EnterDay(today);
}

void DailyLogFile::EnterDay(const QDate& today)
{
    m_day = today;
    // The retention is read here, where Ayar.ini is read everywhere else; the writer removes.
    Hand({ {}, {}, today.addDays(-RetentionDays()) });
}

void DailyLogFile::Hand(Work work)
{
    {
        const std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
    }
    m_changed.notify_all();
}

void DailyLogFile::Flush()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_work.empty() && !m_writing; });
}

std::optional<QString> DailyLogFile::TakeFailure()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_failure, std::nullopt);
}

void DailyLogFile::WriterLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_work.empty(); });
        // What was handed over before the end is written first.
        if (m_work.empty())
            return;
        const Work work = std::move(m_work.front());
        m_work.pop_front();
        m_writing = true;
        lock.unlock();
        if (work.OldestKept.isValid()) {
            // The old day's file is done with (and may be due for removal itself); the new day's
            // file is made by the day's first entry, so an idle day leaves no empty file.
            m_file.close();
            Prune(work.OldestKept);
        } else {
            Write(work.Now, work.Lines);
        }
        lock.lock();
        m_writing = false;
        m_changed.notify_all();
    }
}

void DailyLogFile::Write(const QDateTime& now, const QStringList& lines)
{
    const QDate day = now.date();
    if (!m_file.isOpen()) {
        m_file.setFileName(PathFor(day));
        FileSystem::MakePath(m_folder);
        // Append only: a restart, or a second copy of the program, adds to the day's record.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            Fail(m_file.fileName(), m_file.errorString());
            return;
        }
    }

    const QByteArray stamp = now.time().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1() + '\t';
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += stamp + LogLineAsShown(line).toUtf8() + "\r\n";
    // Flushed with every entry so that a crash loses nothing the view showed; not synced to the
    // disk, which would cost every request a wait on the disk.
    if (m_file.write(bytes) != bytes.size() || !m_file.flush()) {
        const QString reason = m_file.errorString();
        m_file.close();
        Fail(m_file.fileName(), reason);
        return;
    }
    m_failing = false;
}

void DailyLogFile::Fail(const QString& path, const QString& reason)
{
    if (m_failing)
        return;
    m_failing = true;
    const std::lock_guard lock(m_mutex);
    m_failure = QStringLiteral("Günlük dosyası yazılamıyor: ") + ShownPath(path) + QStringLiteral(": ") + reason;
}

namespace {

// "2026-03-05.log": digits where the date has them. Checked by hand in the writer's thread: a
// regular expression keeps per-thread data there that wine's Qt did not let go at the end.
bool IsDayFileName(const QString& name)
{
    if (name.size() != 14 || !name.endsWith(Suffix))
        return false;
    for (qsizetype i = 0; i < 10; ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? name[i] != u'-' : !(name[i] >= u'0' && name[i] <= u'9'))
            return false;
    }
    return true;
}

} // namespace

void DailyLogFile::Prune(const QDate& oldestKept)
{
    for (const QString& path : FileSystem::ListFiles(m_folder)) {
        const QString fileName = QFileInfo(path).fileName();
        if (!IsDayFileName(fileName))
            continue;
        const QDate day = QDate::fromString(fileName.left(10), DateFormat);
        // A file that cannot be removed now is tried again at the next day's pruning.
        if (day.isValid() && day < oldestKept)
            QFile::remove(path);
    }
}

} // namespace orvento
