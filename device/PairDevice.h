#pragma once

namespace orvento {

class DeviceLink;

// Pairs this program with the payment recorder, once per run: logs the pairing banner, and unless
// link.Baglandi is already set posts the bare transaction handle to the Pairing endpoint. A reply
// with HasError true logs the device's code and message and leaves the link unpaired; any other
// reply pairs it. Transport failures and replies that are not JSON objects are thrown and leave
// Baglandi as it was.
void PairDevice(DeviceLink& link);

} // namespace orvento
