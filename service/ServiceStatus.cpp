/*
 * Builds the one-line status text for a ServiceStatus: absence first, then a text per state, with
 * the Running text built from its reason or last job.
 */
#include "service/ServiceStatus.h"

namespace orvento {

QString StatusLine(const ServiceStatus& status)
{
    if (status.Absent)
        return QStringLiteral("Servis çalışmıyor");
    switch (status.State) {
    case ServiceState::WaitingForOperator:
        return QStringLiteral("Operatör kararı bekleniyor: ") + status.Question;
    case ServiceState::WaitingForDevice:
        return QStringLiteral("Cihaz yanıtı bekleniyor…");
    case ServiceState::Stopped:
        // An empty Reason is replaced by a fixed phrase; the count of waiting jobs follows it.
        return QStringLiteral("Servis durdu: %1 · %2 iş bekliyor")
            .arg(status.Reason.isEmpty() ? QStringLiteral("servis kutusu kapalı") : status.Reason,
                QString::number(status.WaitingJobs));
    case ServiceState::Running:
        break;
    }
    QString text = QStringLiteral("Servis çalışıyor");
    // Reason takes precedence over LastJob; with neither, only the base text is shown.
    if (!status.Reason.isEmpty())
        text += QStringLiteral(" · yeniden denenecek: ") + status.Reason;
    else if (!status.LastJob.isEmpty())
        text += QStringLiteral(" · son iş ") + status.LastJob;
    return text;
}

} // namespace orvento
