#pragma once

#include <QString>

namespace orvento {

class DeviceLink;
class JobFile;
class JsonValue;
struct DeviceCommand;

// The file beside the executable where the back office looks up the payment type numbers it puts
// into sale jobs.
inline constexpr char PaymentTypesFileName[] = "odeme.ini";

// Asks the payment recorder for its payment types (mediators) and writes them into odeme.ini, one
// key "OdemeTipi_<position>" in section ODEMELER per mediator. Pairs first while unpaired; a null
// job means the operator started it from the window, otherwise Onay is written back into the job.
// Returns the has-error flag.
bool RefreshPaymentTypes(DeviceLink& link, JobFile* job);
// The command it sends.
extern const DeviceCommand PaymentTypesCommand;

// The odeme.ini entries of a reply without error, in list order. Keys of an earlier, longer list are
// left in place. Throws Error("Invalid class typecast") at the first Data, PaymentMediators or list
// element of the wrong kind (entries written before it stay), and Error("Unable to write to <file>")
// when odeme.ini cannot be written.
void WritePaymentTypes(DeviceLink& link, const JsonValue& reply);

} // namespace orvento
