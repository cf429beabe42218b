#include "gui/MainProgram.h"

#include "app/ActivityLog.h"
#include "app/ApplicationTitle.h"
#include "gui/MessageBoxes.h"
#include "platform/Foreground.h"
#include "service/ServiceAlone.h"

#include <QCoreApplication>
#include <QFile>
#include <QDir>

namespace orvento {

std::unique_ptr<MainProgram> MainProgram::Start(const QString& folder, MessageBoxes& boxes)
{
    std::unique_ptr<MainProgram> program(new MainProgram);
    const auto attach = [&]() -> std::unique_ptr<MainProgram> {
        // Only the service talks to the device: this window shows it, or says that it does not run.
        program->m_client = std::make_unique<ServiceClient>(folder);
        program->m_form = std::make_unique<TAnaForm>(*program->m_client);
        // Attached once the window listens, so that a question already open reaches it.
        program->m_client->Attach();
        program->m_client->KeepTrying();
        return std::move(program);
    };
    if (ServedByService(folder))
        return attach();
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
        const QString running = ServiceClient::AskToShow(folder);
        if (running == QLatin1String("service"))
            return attach();
        if (running.isEmpty())
            boxes.Message(nullptr, QString::fromUtf8(ApplicationTitle),
                QStringLiteral("Orvento Connection bu klasörde zaten çalışıyor."));
        return nullptr;
    }
    program->m_lock = std::move(lock);
    // A second start asks over the socket for this window to come forward; it listens before the
    // status file first says that the program runs.
    program->m_server = std::make_unique<ServiceServer>(folder, nullptr);
    program->m_server->Listen();
    program->m_bridge = std::make_unique<Bridge>(folder);
    program->m_form = std::make_unique<TAnaForm>(*program->m_bridge);
    TAnaForm* const form = program->m_form.get();
    QObject::connect(program->m_server.get(), &ServiceServer::ShowRequested, form, &TAnaForm::BringForward);
    // The system may end the program without the window's own way out (a log-off): the day's log
    // still says so.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, form, &TAnaForm::LogProgramEnd);
    // Old log files go at midnight even when the night brings no entry.
    Bridge* const bridge = program->m_bridge.get();
    QObject::connect(&program->m_newDay, &QTimer::timeout, [bridge] { bridge->LogFile.NewDayCheck(); });
    program->m_newDay.start(60 * 1000);
    // The installer's request to end comes as a file beside the lock; one left from before this
    // start is no request. Watched, not polled: an idle program stays asleep.
    const QString quit = QDir(folder).filePath(QString::fromLatin1(QuitRequestName));
    QFile::remove(quit);
    program->m_folderWatch.addPath(folder);
    QObject::connect(&program->m_folderWatch, &QFileSystemWatcher::directoryChanged, form, [form, bridge, quit] {
        if (QFile::exists(quit) && QFile::remove(quit)) {
            WriteLog(bridge->Link.Port(), QStringLiteral("Kurulum programı kapanmayı istedi."));
            form->EndWithoutAsking();
        }
    });
    return program;
}

} // namespace orvento
