#pragma once

#include "app/SettingsStore.h"
#include "platform/Clock.h"
#include "platform/RegionalSettings.h"

#include <QString>

namespace orvento {

class OperatorPort;

// The state the operator window owns for talking to the payment recorder: the three settings
// fields, the paired flag and the request sequence. Every device operation takes it.
class DeviceLink {
public:
    DeviceLink(SettingsStore& settings, OperatorPort& port, const Clock& clock, QString baseFolder)
        : m_settings(settings)
        , m_port(port)
        , m_clock(clock)
        , m_baseFolder(std::move(baseFolder))
    {
    }

    // The operator's input, the poller's output and the source of every request's address.
    DeviceFields Fields;
    // The device has been paired in this run.
    bool Baglandi = false;
    // Shared by every request; the first request after start carries 2.
    double SequenceCounter = 1;
    // The user's separators; the window refreshes them when the system announces a change.
    RegionalSettings Regional = RegionalSettings::FromSystem();
    // Whole-request limit; tests shorten it.
    long TimeoutMs = 180000;

    SettingsStore& Settings() const { return m_settings; }
    OperatorPort& Port() const { return m_port; }
    const Clock& GetClock() const { return m_clock; }
    // The executable's folder: birim.ini, odeme.ini and the tavro inbox live there.
    const QString& BaseFolder() const { return m_baseFolder; }

    // Sets the fields and shows them in the window at once.
    void SetFields(const DeviceFields& fields);

private:
    SettingsStore& m_settings;
    OperatorPort& m_port;
    const Clock& m_clock;
    QString m_baseFolder;
};

} // namespace orvento
