#pragma once

#include "device/DeviceLink.h"
#include "inbox/JobOperations.h"
#include "jobs/JobFile.h"
#include "platform/Error.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace orvento::test {

// Device operations that talk to no device: each call is recorded as one line ("SendSale a.ini",
// "SendCancelSale a.ini ORV1", "PairDevice") together with the device fields it saw. A job
// operation does what the job file's own [Test] section says: HasError=1 returns the error flag,
// Onay=<n> writes Fis/Onay back into the file as the real operations do, Throw=<text> throws
// Error(<text>) before anything is written.
class RecordingOperations final : public JobOperations {
public:
    QStringList Calls;
    std::vector<DeviceFields> FieldsAtCall;
    // Outcomes of the next pairings, in order; when empty, pairing succeeds.
    std::deque<bool> PairingResults;
    // Thrown by the next pairing when not empty.
    QString PairingThrows;
    // Runs inside every job operation, after it is recorded (to drop a new file mid-pass, say).
    std::function<void(JobFile*)> During;

    void PairDevice(DeviceLink& link) override
    {
        Record(link, QStringLiteral("PairDevice"));
        if (!PairingThrows.isEmpty())
            throw Error(std::exchange(PairingThrows, QString()));
        bool paired = true;
        if (!PairingResults.empty()) {
            paired = PairingResults.front();
            PairingResults.pop_front();
        }
        link.Baglandi = paired;
    }
    bool SendSale(DeviceLink& link, JobFile& job) override { return Run(link, &job, "SendSale"); }
    bool SendCancelSale(DeviceLink& link, JobFile* job, const QString& invoiceNo) override
    {
        return Run(link, job, "SendCancelSale", invoiceNo);
    }
    bool SendXReport(DeviceLink& link, JobFile* job) override { return Run(link, job, "SendXReport"); }
    bool SendZReport(DeviceLink& link, JobFile* job) override { return Run(link, job, "SendZReport"); }
    bool SendBatchEod(DeviceLink& link, JobFile* job) override { return Run(link, job, "SendBatchEod"); }
    bool SendReboot(DeviceLink& link, JobFile* job) override { return Run(link, job, "SendReboot"); }
    bool RefreshPaymentTypes(DeviceLink& link, JobFile* job) override { return Run(link, job, "RefreshPaymentTypes"); }

private:
    void Record(DeviceLink& link, const QString& call)
    {
        Calls.append(call);
        FieldsAtCall.push_back(link.Fields());
    }

    bool Run(DeviceLink& link, JobFile* job, const char* name, std::optional<QString> argument = std::nullopt)
    {
        QString call = QString::fromLatin1(name);
        if (job)
            call += u' ' + QFileInfo(job->Path()).fileName();
        if (argument)
            call += u' ' + *argument;
        Record(link, call);
        if (During)
            During(job);
        if (!job)
            return false;
        const QString thrown = job->ReadString(QStringLiteral("Test"), QStringLiteral("Throw"));
        if (!thrown.isEmpty())
            throw Error(thrown);
        const QString onay = job->ReadString(QStringLiteral("Test"), QStringLiteral("Onay"));
        if (!onay.isEmpty()) {
            job->WriteString(QStringLiteral("Fis"), QStringLiteral("Onay"), onay);
            job->Save();
        }
        return job->ReadInteger(QStringLiteral("Test"), QStringLiteral("HasError"), 0) != 0;
    }
};

} // namespace orvento::test
