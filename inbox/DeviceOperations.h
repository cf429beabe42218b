/*
 * Declares the default JobOperations that Bridge uses when none is given, whose calls reach the
 * payment recorder through the DeviceLink.
 */
#pragma once

#include "inbox/JobOperations.h"

namespace orvento {

// The poller's jobs go to the payment recorder itself.
class DeviceOperations final : public JobOperations {
public:
    void PairDevice(DeviceLink& link) override;
    // The bool each operation returns is what the poller stores as hasError, choosing the rejected
    // folder over the done one.
    bool SendSale(DeviceLink& link, JobFile& job) override;
    bool SendCancelSale(DeviceLink& link, JobFile* job, const QString& invoiceNo) override;
    bool SendXReport(DeviceLink& link, JobFile* job) override;
    bool SendZReport(DeviceLink& link, JobFile* job) override;
    bool SendBatchEod(DeviceLink& link, JobFile* job) override;
    bool SendReboot(DeviceLink& link, JobFile* job) override;
    bool RefreshPaymentTypes(DeviceLink& link, JobFile* job) override;
};

} // namespace orvento
