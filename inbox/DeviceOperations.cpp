/*
 * Each override passes its link, job and invoice number unchanged to the namespace function of the
 * same name and returns that function's result.
 */
#include "inbox/DeviceOperations.h"

#include "device/PairDevice.h"
#include "operations/DeviceCommands.h"
#include "operations/PaymentTypes.h"
#include "operations/Sale.h"

namespace orvento {

void DeviceOperations::PairDevice(DeviceLink& link)
{
    // The orvento:: qualifier is needed because the member's own name hides the free function.
    orvento::PairDevice(link);
}

bool DeviceOperations::SendSale(DeviceLink& link, JobFile& job)
{
    // Only the sale takes its job by reference; every other operation passes its job pointer
    // through as given.
    return orvento::SendSale(link, job);
}

bool DeviceOperations::SendCancelSale(DeviceLink& link, JobFile* job, const QString& invoiceNo)
{
    return orvento::SendCancelSale(link, job, invoiceNo);
}

bool DeviceOperations::SendXReport(DeviceLink& link, JobFile* job)
{
    return orvento::SendXReport(link, job);
}

bool DeviceOperations::SendZReport(DeviceLink& link, JobFile* job)
{
    return orvento::SendZReport(link, job);
}

bool DeviceOperations::SendBatchEod(DeviceLink& link, JobFile* job)
{
    return orvento::SendBatchEod(link, job);
}

bool DeviceOperations::SendReboot(DeviceLink& link, JobFile* job)
{
    return orvento::SendReboot(link, job);
}

bool DeviceOperations::RefreshPaymentTypes(DeviceLink& link, JobFile* job)
{
    return orvento::RefreshPaymentTypes(link, job);
}

} // namespace orvento
