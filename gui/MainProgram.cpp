#include "gui/MainProgram.h"

#include "app/ApplicationTitle.h"
#include "gui/MessageBoxes.h"
#include "platform/Foreground.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace orvento {

MainProgram::MainProgram(std::unique_ptr<InstanceLock> lock, const QString& folder)
    : m_lock(std::move(lock))
    , m_bridge(folder)
    , m_form(m_bridge)
{
    // The system may end the program without the window's own way out (a log-off): the day's log
    // still says so.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &m_form, &TAnaForm::LogProgramEnd);
    // Old log files go at midnight even when the night brings no entry.
    QObject::connect(&m_newDay, &QTimer::timeout, [this] { m_bridge.LogFile.NewDayCheck(); });
    m_newDay.start(60 * 1000);
    const QString request = QDir(folder).filePath(QString::fromLatin1(ShowRequestName));
    QFile::remove(request); // left by a start while this copy was not running
    QObject::connect(&m_showRequest, &QTimer::timeout, [this, request] {
        if (QFile::exists(request) && QFile::remove(request))
            m_form.BringForward();
    });
    m_showRequest.start(500);
}

std::unique_ptr<MainProgram> MainProgram::Start(const QString& folder, MessageBoxes& boxes)
{
    auto lock = std::make_unique<InstanceLock>(folder);
    if (!lock->TryAcquire()) {
        LetAnotherProgramComeForward();
        QFile request(QDir(folder).filePath(QString::fromLatin1(ShowRequestName)));
        if (request.open(QIODevice::WriteOnly))
            return nullptr;
        boxes.Message(nullptr, QString::fromUtf8(ApplicationTitle),
            QStringLiteral("Orvento Connection bu klasörde zaten çalışıyor."));
        return nullptr;
    }
    return std::unique_ptr<MainProgram>(new MainProgram(std::move(lock), folder));
}

} // namespace orvento
