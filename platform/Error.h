#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <string>

namespace orvento {

// The one error type of the core: transport failures, replies that are not JSON objects, wrong
// member kinds and file failures. It carries the exact text the operator sees in the error box.
class Error : public std::exception {
public:
    enum class Kind {
        General,
        // The file is held open by another program (the back office is still writing a job file).
        FileBusy,
        // The device's reply is no JSON object, or a member the operation reads has another kind.
        UnreadableReply,
        // The request never reached the device (the connection refused, or no connection in time):
        // sending the job again is safe.
        NothingSent,
    };

    explicit Error(QString message, Kind kind = Kind::General)
        : m_message(std::move(message))
        , m_kind(kind)
        , m_utf8(m_message.toStdString())
    {
    }

    const QString& Message() const noexcept { return m_message; }
    Kind GetKind() const noexcept { return m_kind; }

    // Lines for the activity log that say why, where the error box's fixed text cannot (the
    // system's own reason a file could not be written, say). Whoever shows the box logs them first.
    const QStringList& CauseLines() const noexcept { return m_causeLines; }
    Error& WithCause(const QString& line)
    {
        m_causeLines.append(line);
        return *this;
    }
    const char* what() const noexcept override { return m_utf8.c_str(); }

    // The job file in the inbox that was being handled, so the operator can be told which one;
    // empty outside the automatic service.
    const QString& JobPath() const noexcept { return m_jobPath; }
    Error& WithJobPath(const QString& path)
    {
        m_jobPath = path;
        return *this;
    }

private:
    QString m_message;
    Kind m_kind;
    std::string m_utf8;
    QStringList m_causeLines;
    QString m_jobPath;
};

} // namespace orvento
