#include "gui/MainProgram.h"

#include "app/ApplicationTitle.h"
#include "gui/MessageBoxes.h"

namespace orvento {

MainProgram::MainProgram(std::unique_ptr<InstanceLock> lock, const QString& folder)
    : m_lock(std::move(lock))
    , m_bridge(folder)
    , m_form(m_bridge)
{
    // Old log files go at midnight even when the night brings no entry.
    QObject::connect(&m_newDay, &QTimer::timeout, [this] { m_bridge.LogFile.NewDayCheck(); });
    m_newDay.start(60 * 1000);
}

std::unique_ptr<MainProgram> MainProgram::Start(const QString& folder, MessageBoxes& boxes)
{
    auto lock = std::make_unique<InstanceLock>(folder);
    if (!lock->TryAcquire()) {
        boxes.Message(nullptr, QString::fromUtf8(ApplicationTitle),
            QStringLiteral("Orvento Connection bu klasörde zaten çalışıyor."));
        return nullptr;
    }
    return std::unique_ptr<MainProgram>(new MainProgram(std::move(lock), folder));
}

} // namespace orvento
