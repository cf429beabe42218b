#pragma once

#include "app/OperatorPort.h"
#include "app/SettingsStore.h"
#include "service/ServiceStatus.h"

#include <QByteArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QString>

#include <optional>

namespace orvento {

// The conversation between the receipt service and its windows over the local socket: one JSON
// object per line, its kind in "t". Only these few shapes cross; nothing is parsed out of a text.
namespace ServiceMessages {

// The socket's name for the program of `folder`: a file in that folder on Linux (only its user may
// open it), a pipe named after the folder on Windows. A service running alone and a window that
// runs the service itself listen under names of their own, so a second start knows which it found.
enum class Role { ServiceAlone, Window };
QString SocketName(const QString& folder, Role role);

QByteArray Line(const QJsonObject& message);
// The next whole message in `buffer` (taken out of it), if any; a line that is no JSON object is
// dropped.
std::optional<QJsonObject> Next(QByteArray& buffer);
// `line` must fit in what is read at once: a peer that sends more without a line end is dropped.
constexpr qsizetype MaxLine = 1024 * 1024;

QJsonObject FromStatus(const ServiceStatus& status);
ServiceStatus ToStatus(const QJsonObject& object);
QJsonObject FromFields(const DeviceFields& fields);
DeviceFields ToFields(const QJsonObject& object);
QJsonObject FromJob(const UnansweredJob& job);
UnansweredJob ToJob(const QJsonObject& object);
QJsonObject FromAnswer(qint64 id, const UnansweredJobAnswer& answer);
UnansweredJobAnswer ToAnswer(const QJsonObject& object);

} // namespace ServiceMessages
} // namespace orvento
