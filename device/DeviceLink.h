#pragma once

#include "app/OperatorPort.h"
#include "app/SettingsStore.h"
#include "device/CurlTransport.h"
#include "device/ExchangeJournal.h"
#include "platform/Clock.h"
#include "platform/RegionalSettings.h"

#include <QString>

namespace orvento {

// The state the operator window owned for talking to the payment recorder: the three settings
// fields, the paired flag and the request sequence. Every device operation takes it.
class DeviceLink {
public:
    // `port` may be attached later (the window is made after the core); until then the core
    // talks to nobody.
    DeviceLink(SettingsStore& settings, OperatorPort* port, const Clock& clock, QString baseFolder)
        : m_settings(settings)
        , m_clock(clock)
        , m_baseFolder(std::move(baseFolder))
    {
        SetOperator(port);
    }
    DeviceLink(SettingsStore& settings, OperatorPort& port, const Clock& clock, QString baseFolder)
        : DeviceLink(settings, &port, clock, std::move(baseFolder))
    {
    }
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // The device has been paired in this run.
    bool Baglandi = false;
    // Shared by every request; the first request after start carries 2.
    double SequenceCounter = 1;
    // The user's separators; the window refreshes them when the system announces a change.
    RegionalSettings Regional = RegionalSettings::FromSystem();
    // Whole-request limit; tests shorten it.
    long TimeoutMs = RequestTimeoutMs;

    // The operator's input, the poller's output and the source of every request's address.
    const DeviceFields& Fields() const { return m_fields; }
    // Sets the fields and shows them in the window at once.
    void SetFields(const DeviceFields& fields);
    // The window's own edits: the window already shows them.
    void SetFieldsQuietly(const DeviceFields& fields) { m_fields = fields; }

    SettingsStore& Settings() const { return m_settings; }
    OperatorPort& Port() const { return *m_port; }
    // Null detaches the window: the core then talks to nobody.
    void SetOperator(OperatorPort* port) { m_port = port ? port : &m_silent; }
    const Clock& GetClock() const { return m_clock; }
    // The executable's folder: birim.ini, odeme.ini and the tavro inbox live there.
    const QString& BaseFolder() const { return m_baseFolder; }

    // Every exchange with the device goes through this; libcurl unless a test put another in.
    Transport& GetTransport() const { return *m_transport; }
    // Null restores libcurl.
    void SetTransport(Transport* transport) { m_transport = transport ? transport : &m_curl; }

    // Where the exchange of the job being handled is recorded; null (the operator's own requests)
    // records nothing.
    ExchangeJournal* Journal() const { return m_journal; }
    void SetJournal(ExchangeJournal* journal) { m_journal = journal; }

private:
    SettingsStore& m_settings;
    const Clock& m_clock;
    QString m_baseFolder;
    DeviceFields m_fields;
    SilentOperator m_silent;
    OperatorPort* m_port = &m_silent;
    mutable CurlTransport m_curl;
    Transport* m_transport = &m_curl;
    ExchangeJournal* m_journal = nullptr;
};

} // namespace orvento
