#pragma once

#include "app/SettingsStore.h"
#include "device/DeviceLink.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "support/RecordingOperator.h"
#include "support/TempFolder.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdint>
#include <exception>

namespace orvento::test {

// A device link as the window holds it, over a temporary Ayar.ini, a recording operator and a
// clock fixed at 05.03.2026 14:07:09.042 under Turkish separators.
struct LinkHarness {
    TempFolder Folder;
    SettingsStore Settings { Folder.File(QStringLiteral("Ayar.ini")) };
    RecordingOperator Operator;
    FixedClock Clock { QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 42)) };
    DeviceLink Link { Settings, Operator, Clock, Folder.Path() };

    LinkHarness() { Link.Regional = RegionalSettings::Turkish(); }

    void PointAt(uint16_t port, const QString& serialNumber = QStringLiteral("AT0000124707"))
    {
        Link.Fields = DeviceFields { serialNumber, QString::number(port), QStringLiteral("127.0.0.1") };
    }

    // The device on the standard HTTPS port, as the stand-in serves it on the IPv6 loopback.
    void PointAtHttpsDevice(const QString& serialNumber = QStringLiteral("AT0000124707"))
    {
        Link.Fields = DeviceFields { serialNumber, QStringLiteral("4567"), QStringLiteral("[::1]") };
    }

    QString PinFor(const QString& serialNumber) const
    {
        return Settings.LoadSetting(serialNumber, QString(), QStringLiteral("Sertifika"));
    }
};

// The message of the Error the call throws; "<no error>" when it returns, "<other: ...>" for
// any other exception.
template <typename Call> QString ThrownMessage(Call&& call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.Message();
    } catch (const std::exception& other) {
        return QStringLiteral("<other: %1>").arg(QString::fromUtf8(other.what()));
    }
    return QStringLiteral("<no error>");
}

} // namespace orvento::test
