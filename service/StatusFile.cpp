#include "service/StatusFile.h"

#include "platform/FileSystem.h"

#include <QDir>

namespace orvento {
namespace {

// One line, as a private-profile value must be.
QString OneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

} // namespace

StatusFile::StatusFile(const QString& baseFolder)
    : m_path(QDir(baseFolder).filePath(QString::fromLatin1(FileName)))
{
}

QByteArray StatusFile::Contents(
    const ServiceStatus& status, bool running, const DeviceFields& device, const QDateTime& now)
{
    // Joined, not filled in with arg(): a reason or a job name may hold "%1" of its own.
    const QString text = QStringLiteral("[Durum]\r\n")
        + QStringLiteral("Calisiyor=") + QString::number(running ? 1 : 0) + QStringLiteral("\r\n")
        + QStringLiteral("Neden=") + OneLine(status.Reason) + QStringLiteral("\r\n")
        + QStringLiteral("BekleyenIs=") + QString::number(status.WaitingJobs) + QStringLiteral("\r\n")
        + QStringLiteral("OperatorBekleyenIs=") + QString::number(status.OperatorWaiting) + QStringLiteral("\r\n")
        + QStringLiteral("SonIs=") + OneLine(status.LastJobName) + QStringLiteral("\r\n")
        + QStringLiteral("SonSonuc=") + status.LastJobFolder + QStringLiteral("\r\n")
        + QStringLiteral("Cihaz=") + OneLine(device.eIpAdres + u':' + device.cbPort) + QStringLiteral("\r\n")
        + QStringLiteral("Guncelleme=") + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("\r\n");
    QByteArray bytes("\xff\xfe", 2);
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        bytes.append(char(unit & 0xff));
        bytes.append(char(unit >> 8));
    }
    return bytes;
}

bool StatusFile::Write(const ServiceStatus& status, bool running, const DeviceFields& device, const QDateTime& now)
{
    // Nothing depends on it surviving a power cut: the next write comes within a minute.
    return FileSystem::Replace(m_path, Contents(status, running, device, now), FileSystem::Durability::ContentOnly)
               .State
        == FileSystem::Status::Ok;
}

} // namespace orvento
