#pragma once

#include <QString>

namespace orvento {

// What the receipt service is doing, as every window and the status file show it.
enum class ServiceState { Running, Stopped, WaitingForDevice, WaitingForOperator };

struct ServiceStatus {
    ServiceState State = ServiceState::Running;
    bool Running = true; // switched on: passes run (the window's check box)
    // Why it stopped; while running, why the last job could not reach the device and waits for the
    // next try (empty when nothing failed).
    QString Reason;
    int WaitingJobs = 0; // files in the inbox, counted while the service is stopped or asks
    int OperatorWaiting = 0; // jobs waiting for the operator's answer
    QString Question; // the name of the job the operator is asked about
    QString LastJob; // "14:07 satis3.ini (tamam)"
    QString LastJobName; // the last filed job's file name
    QString LastJobFolder; // and the folder it went to: "onay" or "red"
    // A window of a folder served by a service running alone, and no such service answers.
    bool Absent = false;

    bool operator==(const ServiceStatus&) const = default;
};

// The status line under the service's check box.
QString StatusLine(const ServiceStatus& status);

} // namespace orvento
