#include "gui/MainProgram.h"

#include "app/ActivityLog.h"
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
    const QString quit = QDir(folder).filePath(QString::fromLatin1(QuitRequestName));
    // Left while this copy was not running.
    QFile::remove(request);
    QFile::remove(quit);
    QObject::connect(&m_showRequest, &QTimer::timeout, [this, request, quit] {
        if (QFile::exists(request) && QFile::remove(request))
            m_form.BringForward();
        if (QFile::exists(quit) && QFile::remove(quit)) {
            WriteLog(m_bridge.Link.Port(), QStringLiteral("Kurulum programı kapanmayı istedi."));
            m_form.EndWithoutAsking();
        }
    });
    m_showRequest.start(500);
}

std::unique_ptr<MainProgram> MainProgram::Start(const QString& folder, MessageBoxes& boxes)
{
    auto lock = std::make_unique<InstanceLock>(folder);
    const InstanceLock::Result locked = lock->TryAcquire();
    if (locked.State == InstanceLock::Outcome::FolderRefused) {
        boxes.Message(nullptr, QString::fromUtf8(ApplicationTitle),
            QStringLiteral("Orvento Connection %1 klasörüne yazamıyor (%2). Programı yazabileceği bir klasöre kurun "
                           "ya da bu klasöre yazma izni verin.")
                .arg(QDir::toNativeSeparators(QDir(folder).absolutePath()), locked.ErrorText));
        return nullptr;
    }
    if (locked.State == InstanceLock::Outcome::HeldByAnother) {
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
