#pragma once

#include <QString>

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
    };

    explicit Error(QString message, Kind kind = Kind::General)
        : m_message(std::move(message))
        , m_kind(kind)
        , m_utf8(m_message.toStdString())
    {
    }

    const QString& Message() const noexcept { return m_message; }
    Kind GetKind() const noexcept { return m_kind; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    Kind m_kind;
    std::string m_utf8;
};

} // namespace orvento
