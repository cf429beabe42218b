/*
 * Maps a job file's Tip to its job type by an exact, linear match over one static table. Each
 * entry points at the DeviceCommand constant that carries the job out.
 */
#include "operations/JobType.h"

#include "jobs/JobFileKeys.h"
#include "operations/DeviceCommands.h"
#include "operations/PaymentTypes.h"

namespace orvento {

const JobType* FindJobType(QStringView tip)
{
    using Op = JobType::Operation;
    using Effect = JobType::Effect;
    // The table is a function-local static, so the pointers it returns stay valid for the whole
    // run. The sale is the only entry without a command.
    static const JobType types[] = {
        { JobFileKeys::SaleTip, Op::Sale, Effect::Sale, nullptr },
        { JobFileKeys::CancelSaleTip, Op::CancelSale, Effect::Fiscal, &CancelSaleCommand },
        { JobFileKeys::XReportTip, Op::XReport, Effect::Query, &XReportCommand },
        { JobFileKeys::ZReportTip, Op::ZReport, Effect::Fiscal, &ZReportCommand },
        { JobFileKeys::BatchEodTip, Op::BatchEod, Effect::Fiscal, &BatchEodCommand },
        { JobFileKeys::RebootTip, Op::Reboot, Effect::Query, &RebootCommand },
        { JobFileKeys::PaymentTypesTip, Op::PaymentTypes, Effect::Query, &PaymentTypesCommand },
    };
    for (const JobType& type : types)
        if (tip == type.Tip)
            return &type;
    return nullptr;
}

} // namespace orvento
