#pragma once

#include "app/SettingsStore.h"

#include <QString>

#include <optional>

namespace orvento {

// The payment recorder's endpoints this program posts to.
enum class Endpoint {
    Pairing,
    CompleteSale,
    CancelSale,
    QueryReport,
    PerformBatchEod,
    RebootDevice,
    PaymentMediators,
};

// The address template of an endpoint, e.g. "##HP##://##IPADRES##:##PORT##/Pairing". The address
// is never stored: it is expanded from the settings fields on every request.
QString EndpointTemplate(Endpoint endpoint);

// The URL for the current settings fields: "https" only for the exact port text "4567", then every
// "##HP##", every "##IPADRES##" and every "##PORT##" replaced in that order. Text that has been
// inserted is never searched again, so a field holding "##PORT##" stays as typed. No checking:
// see CheckDeviceAddress.
QString ExpandUrl(const QString& urlTemplate, const DeviceFields& fields);

// The IP and port texts come from the operator and from job files written by another program, and
// they are pasted into the URL. Gives nullopt when they can change nothing but the host and port
// of the URL (an IPv4 address, a host name or a bracketed IPv6 address; a port from 1 to 65535 in
// digits, without a leading zero), otherwise the operator message naming the bad text.
std::optional<QString> CheckDeviceAddress(const DeviceFields& fields);

} // namespace orvento
