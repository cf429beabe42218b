#pragma once

#include <QStringView>

namespace orvento {

struct DeviceCommand;

// A job the back office can ask for by the Tip of a job file, and what carrying it out means.
// The automatic receipt service runs it; --check shows the request it would send.
struct JobType {
    enum class Operation { Sale, CancelSale, XReport, ZReport, BatchEod, Reboot, PaymentTypes };
    // What a job whose outcome is unknown may have done on the device.
    enum class Effect {
        Sale, // asked about at once when its outcome is unknown
        Fiscal, // leaves a fiscal record: never sent again on the program's own when its outcome is unknown
        Query,
    };

    QStringView Tip;
    Operation What;
    Effect Kind;
    // The command that carries it out; nullptr for the sale, whose body is built from the job.
    const DeviceCommand* Command;
};

// The job type `tip` names, compared exactly (Turkish capitals included); nullptr for a Tip the
// program does not know.
const JobType* FindJobType(QStringView tip);

} // namespace orvento
