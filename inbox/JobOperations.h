#pragma once

#include <QString>

namespace orvento {

class DeviceLink;
class JobFile;

// The device operations a job file can ask for, as the inbox poller calls them. Each job
// operation returns the has-error flag, writes its result (Onay, and for a sale Sonuc) into the
// job file itself, and throws Error for transport failures, replies that are not JSON objects
// and file failures. A null job means the operator started it by a button. The poller reaches
// them only through this, so its walk over the inbox can be driven without a device.
class JobOperations {
public:
    virtual ~JobOperations() = default;

    virtual void PairDevice(DeviceLink& link) = 0;
    virtual bool SendSale(DeviceLink& link, JobFile& job) = 0;
    virtual bool SendCancelSale(DeviceLink& link, JobFile* job, const QString& invoiceNo) = 0;
    virtual bool SendXReport(DeviceLink& link, JobFile* job) = 0;
    virtual bool SendZReport(DeviceLink& link, JobFile* job) = 0;
    virtual bool SendBatchEod(DeviceLink& link, JobFile* job) = 0;
    virtual bool SendReboot(DeviceLink& link, JobFile* job) = 0;
    virtual bool RefreshPaymentTypes(DeviceLink& link, JobFile* job) = 0;
};

} // namespace orvento
