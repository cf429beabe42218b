#pragma once

#include "app/SettingsStore.h"
#include "device/DeviceLink.h"
#include "platform/Clock.h"
#include "support/Printing.h"
#include "support/RecordingOperator.h"
#include "support/ScriptedTransport.h"
#include "support/TempFolder.h"
#include "support/ThrownMessage.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdint>

namespace orvento::test {

// A device link as the window holds it, over a temporary Ayar.ini, a recording operator and a
// clock fixed at 05.03.2026 14:07:09.042 under Turkish separators.
struct LinkHarness {
    TempFolder Folder;
    SettingsStore Settings { Folder.File(QStringLiteral("Ayar.ini")) };
    RecordingOperator Operator;
    FixedClock Clock { QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 42)) };
    DeviceLink Link { Settings, Operator, Clock, Folder.Path() };

    // Replaces libcurl once UseScriptedDevice() has been called.
    ScriptedTransport Device;

    LinkHarness() { Link.Regional = RegionalSettings::Turkish(); }

    // Talk to the scripted device instead of the network, at an address the check accepts.
    ScriptedTransport& UseScriptedDevice()
    {
        Link.SetTransport(&Device);
        Link.SetFieldsQuietly(
            DeviceFields { QStringLiteral("AT0000124707"), QStringLiteral("4568"), QStringLiteral("127.0.0.1") });
        return Device;
    }

    void PointAt(uint16_t port, const QString& serialNumber = QStringLiteral("AT0000124707"))
    {
        Link.SetFieldsQuietly(DeviceFields { serialNumber, QString::number(port), QStringLiteral("127.0.0.1") });
    }

    // The device on the standard HTTPS port, as the stand-in serves it on the IPv6 loopback.
    void PointAtHttpsDevice(const QString& serialNumber = QStringLiteral("AT0000124707"))
    {
        Link.SetFieldsQuietly(DeviceFields { serialNumber, QStringLiteral("4567"), QStringLiteral("[::1]") });
    }

    QString PinFor(const QString& serialNumber) const
    {
        return Settings.LoadSetting(serialNumber, QString(), QStringLiteral("Sertifika"));
    }
};

} // namespace orvento::test
