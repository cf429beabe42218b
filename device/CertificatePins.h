#pragma once

#include "platform/IniFile.h"

#include <QString>

namespace orvento {

class SettingsStore;

// The certificate each payment recorder showed on first contact, kept in section [Sertifika] of
// Ayar.ini as one line per device: its serial number, "=", and the SHA-256 of the certificate in
// hex. The device's certificate is self-made, so no authority can vouch for it; remembering it
// stops another machine on the shop network from answering in the device's place later.
class CertificatePins {
public:
    static constexpr auto Section = "Sertifika";

    explicit CertificatePins(const SettingsStore& settings)
        : m_settings(settings)
    {
    }

    // The recorded fingerprint as lowercase hex without separators; empty when none is recorded.
    QString Find(const QString& serialNumber) const;
    // The same, looked up in Ayar.ini as the request read it.
    QString Find(const QString& serialNumber, const IniFile::Contents& settings) const;
    // Records the fingerprint for the device; throws Error("Unable to write to ...").
    void Record(const QString& serialNumber, const QString& sha256) const;

    // The key a serial number is stored under: the serial itself, with the few characters an INI
    // line cannot hold in a key written as %XX (an empty serial number is "%").
    static QString KeyFor(const QString& serialNumber);
    // Accepts what an operator may paste ("AB:CD:..." or blanks between pairs).
    static QString Normalise(const QString& fingerprint);

    // What the operator reads when the device presents another certificate: which device, and
    // how to accept it when it really was replaced.
    QString MismatchMessage(const QString& serialNumber, const QString& address, const QString& presented) const;

private:
    const SettingsStore& m_settings;
};

} // namespace orvento
