#pragma once

#include "app/SettingsStore.h"
#include "operations/JobRefusal.h"

#include <QString>

#include <optional>

namespace orvento {

class JobFile;

// The device a job names in [YazarKasa]: IP, Port and SeriNo, empty when missing.
DeviceFields JobDeviceFields(const JobFile& job);

// The job's device address is copied into the device fields, and saved with the next request,
// only when it can be used: a half-written or wrong job must never erase the shop's saved device.
// Nullopt when IP and Port pass the address check every request passes and SeriNo is neither
// empty nor holds a control character; otherwise the refusal (Kod ADRES) naming the bad text.
std::optional<JobRefusal> CheckJobAddress(const DeviceFields& fields);

// "192.168.1.10:4567 (AT0000124707)": the address and serial number as the log shows a change.
QString DeviceAddressText(const DeviceFields& fields);

} // namespace orvento
