#include "inbox/Pickup.h"

#include "app/SettingsStore.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>

namespace orvento {
namespace {

QString NameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A count of [Servis] in Ayar.ini; none when it is absent, negative or no number.
std::optional<qint64> ServisCount(const SettingsStore& settings, const char* key)
{
    bool ok = false;
    const qint64 count = settings.LoadSetting(QString::fromLatin1(key), QString(), QString::fromLatin1(Pickup::Section))
                             .trimmed()
                             .toLongLong(&ok);
    return ok && count >= 0 ? std::optional(count) : std::nullopt;
}

} // namespace

Pickup::Pickup(const QString& inbox, const SettingsStore* settings, Ticks ticks)
    : m_watcher(inbox.isEmpty() ? nullptr : std::make_unique<DirectoryWatcher>(inbox))
    , m_settings(settings)
    , m_ticks(ticks ? std::move(ticks) : Ticks(SteadyMs))
{
}

Pickup::~Pickup() = default;

void Pickup::BeginPass(const QSet<QString>& present)
{
    m_inPass = true;
    ++m_passes;
    m_lost = false;
    // Files gone since are let go before the notices are read: one back under the same name
    // brings notices of its own.
    QSet<QString> names;
    names.reserve(present.size());
    for (const QString& path : present)
        names.insert(NameOf(path));
    m_seen.removeIf([&](const auto& seen) { return !names.contains(seen.key()); });
    m_written.removeIf([&](const auto& written) { return !names.contains(written.key()); });
    ReadNotices();
    m_quietRead = false;
    m_incompleteRead = false;
}

void Pickup::EndPass()
{
    ReadNotices();
    m_inPass = false;
}

Pickup::Verdict Pickup::Look(const QString& path, bool changed)
{
    const QString name = NameOf(path);
    const qint64 now = Now();
    auto it = m_seen.find(name);
    if (it == m_seen.end())
        it = m_seen.insert(name, Seen { now }); // nothing told us about it: as if just written
    Seen& seen = *it;
    seen.News = false;
    if (changed) {
        seen.RenamedIn = false;
        seen.Since = now;
    }
    Verdict verdict = Verdict::Take;
    if (seen.Writing)
        verdict = Verdict::Writing;
    else if (!seen.RenamedIn && now - seen.Since < ReadQuietMs())
        verdict = Verdict::Quiet;
    seen.Waiting = verdict == Verdict::Quiet;
    return verdict;
}

std::optional<qint64> Pickup::DueInMs()
{
    ReadNotices();
    if (m_lost)
        return 0;
    const qint64 now = Now();
    std::optional<qint64> due;
    for (const Seen& seen : std::as_const(m_seen)) {
        if (seen.Writing)
            continue;
        qint64 wait = 0;
        if (seen.News || seen.Waiting) {
            if (seen.RenamedIn)
                return 0;
            wait = m_quietMs;
        } else if (seen.Incomplete) {
            wait = m_incompleteMs;
        } else {
            continue;
        }
        // A millisecond more: the pass must not come a moment before the file is quiet.
        const qint64 in = std::max<qint64>(0, seen.Since + wait - now + 1);
        due = due ? std::min(*due, in) : in;
    }
    return due;
}

void Pickup::WakeWith(std::function<void()> wake)
{
    if (!m_watcher)
        return;
    if (!wake) {
        m_watcher->NotifyWith({});
        return;
    }
    m_watcher->NotifyWith([this, wake = std::move(wake)] {
        // Read at once, also within a pass, so that the system's queue never fills; a pass
        // running asks for what is due when it ends.
        ReadNotices();
        if (!m_inPass)
            wake();
    });
}

void Pickup::Note(const DirectoryWatcher::Notice& notice)
{
    using Change = DirectoryWatcher::Change;
    if (notice.What == Change::Lost) {
        m_seen.clear();
        m_lost = true;
        return;
    }
    if (notice.What == Change::Gone) {
        // After its filing, what comes under that name is the back office's again.
        m_seen.remove(notice.Name);
        return;
    }
    const qint64 now = Now();
    Seen& seen = m_seen[notice.Name];
    // Our own write-back, however the system announces it, is a file renamed in: complete, and
    // no news.
    const bool ours = OwnWrite(notice.Name);
    switch (ours ? Change::RenamedIn : notice.What) {
    case Change::RenamedIn:
        seen.RenamedIn = true;
        seen.InPlace = false;
        seen.Writing = false;
        seen.Since = now;
        seen.News = seen.News || !ours;
        break;
    case Change::Created:
        seen.RenamedIn = false;
        seen.InPlace = true;
        seen.Since = now;
        seen.News = true;
        break;
    case Change::Written:
        seen.RenamedIn = false;
        seen.InPlace = true;
        seen.Writing = DirectoryWatcher::ReportsCloses();
        seen.Since = now;
        seen.News = true;
        break;
    case Change::Closed:
        seen.Writing = false;
        seen.Since = now;
        seen.News = true;
        break;
    case Change::Gone:
    case Change::Lost:
        break;
    }
}

bool Pickup::WrittenInPlace(const QString& path) const
{
    const auto seen = m_seen.constFind(NameOf(path));
    return seen != m_seen.constEnd() && seen->InPlace;
}

bool Pickup::RenamedIn(const QString& path) const
{
    const auto seen = m_seen.constFind(NameOf(path));
    return seen == m_seen.constEnd() || seen->RenamedIn;
}

bool Pickup::WaitsToBeComplete(const QString& path)
{
    const auto seen = m_seen.find(NameOf(path));
    if (seen == m_seen.end())
        return false;
    seen->Incomplete = Now() - seen->Since < ReadIncompleteMs();
    return seen->Incomplete;
}

void Pickup::Complete(const QString& path)
{
    if (const auto seen = m_seen.find(NameOf(path)); seen != m_seen.end())
        seen->Incomplete = false;
}

void Pickup::WroteBack(const QString& path)
{
    if (const std::optional<Stamp> stamp = StampOf(path))
        m_written.insert(NameOf(path), Written { path, *stamp });
}

bool Pickup::OwnWrite(const QString& name)
{
    const auto written = m_written.constFind(name);
    if (written == m_written.constEnd())
        return false;
    if (StampOf(written->Path) == written->As)
        return true;
    // Written since by another program, or gone: what comes now is news.
    m_written.erase(written);
    return false;
}

std::optional<Pickup::Stamp> Pickup::StampOf(const QString& path)
{
    // The size asked first: the one look at the file it takes answers the other two as well.
    const QFileInfo info(path);
    const qint64 size = info.size();
    if (!info.exists())
        return std::nullopt;
    return Stamp { size, info.lastModified().toMSecsSinceEpoch() };
}

qint64 Pickup::ReadQuietMs()
{
    // Once a pass, and only for a file written in place: a job renamed in costs no reading.
    if (!m_quietRead && m_settings) {
        const std::optional<qint64> ms = ServisCount(*m_settings, QuietKey);
        m_quietMs = ms ? std::min(*ms, MaxQuietMs) : DefaultQuietMs;
    }
    m_quietRead = true;
    return m_quietMs;
}

qint64 Pickup::ReadIncompleteMs()
{
    // Once a pass, and only for a file written in place that is no whole job yet.
    if (!m_incompleteRead && m_settings) {
        const std::optional<qint64> seconds = ServisCount(*m_settings, IncompleteKey);
        m_incompleteMs = seconds ? std::min(*seconds, MaxIncompleteWaitMs / 1000) * 1000 : DefaultIncompleteWaitMs;
    }
    m_incompleteRead = true;
    return m_incompleteMs;
}

void Pickup::ReadNotices()
{
    if (!m_watcher)
        return;
    for (const DirectoryWatcher::Notice& notice : m_watcher->Take())
        Note(notice);
}

} // namespace orvento
