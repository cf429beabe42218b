#pragma once

#include <QString>

namespace orvento {

class DeviceLink;

// Sent as Fingerprint in every handle and as RefererApp in a sale.
inline constexpr char AppId[] = "KORVEN";
// Sent as RefererAppVersion in a sale.
inline constexpr char AppVersion[] = "1.00";

// The opening of every request body: the root object with its TransactionHandle member, the root
// left open. With moreMembers a final "," follows for the caller's own members. Counts the request
// in link.SequenceCounter first, so the first request after start carries 2.
QString BuildTransactionHandle(DeviceLink& link, bool moreMembers);

} // namespace orvento
