#pragma once

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>

namespace orvento::test {

// A file system of its own for one test: a tiny tmpfs, which a few KiB fill, or a read-only
// view of a folder. Mounting needs the administrator's rights; Failure() then says why, and the
// test skips. The mounts live in a mount namespace of this test process only, so a test that
// dies leaves nothing mounted behind.
class ScratchMount {
public:
    static ScratchMount Tmpfs(const QString& at, int kib)
    {
        ScratchMount m(at);
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        m.Mount("tmpfs", "tmpfs", 0, options.constData());
        return m;
    }

    static ScratchMount ReadOnlyView(const QString& folder, const QString& at)
    {
        ScratchMount m(at);
        const QByteArray source = QFile::encodeName(folder);
        if (m.Mount(source.constData(), nullptr, MS_BIND, nullptr))
            m.Check(
                ::mount(nullptr, m.m_at.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), "remount");
        return m;
    }

    ScratchMount(ScratchMount&& other) noexcept
        : m_at(std::move(other.m_at))
        , m_mounted(other.m_mounted)
        , m_failure(std::move(other.m_failure))
    {
        other.m_mounted = false;
    }
    ScratchMount& operator=(ScratchMount&&) = delete;
    ~ScratchMount()
    {
        if (m_mounted)
            ::umount2(m_at.constData(), MNT_DETACH);
    }

    // Empty when mounted; else the reason, for GTEST_SKIP.
    const QString& Failure() const { return m_failure; }

private:
    explicit ScratchMount(const QString& at)
        : m_at(QFile::encodeName(at))
    {
    }

    bool Mount(const char* source, const char* type, unsigned long flags, const char* options)
    {
        static const int privateNamespace = [] {
            if (::unshare(CLONE_NEWNS) != 0)
                return errno;
            return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : errno;
        }();
        if (privateNamespace != 0) {
            m_failure = QStringLiteral("no mount namespace of our own: %1")
                            .arg(QString::fromUtf8(std::strerror(privateNamespace)));
            return false;
        }
        if (!Check(::mount(source, m_at.constData(), type, flags, options), "mount"))
            return false;
        m_mounted = true;
        return true;
    }

    bool Check(int result, const char* what)
    {
        if (result == 0)
            return true;
        m_failure
            = QStringLiteral("cannot %1 here: %2").arg(QLatin1String(what), QString::fromUtf8(std::strerror(errno)));
        return false;
    }

    QByteArray m_at;
    bool m_mounted = false;
    QString m_failure;
};

} // namespace orvento::test
