#include "gui/LogView.h"
#include "gui/MainProgram.h"

#include "support/RecordingBoxes.h"
#include "support/TempFolder.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QTimer>

#ifdef _WIN32
#include "platform/WindowsApi.h"

#include <tlhelp32.h>
#else
#include "support/ScratchMount.h"

#include <csignal>
#endif

using namespace orvento;

// One program per folder, across processes: a copy already running keeps a second one away from
// the inbox, and a copy that crashed does not lock the folder for good.
class SingleInstanceTest : public QObject {
    Q_OBJECT

    // Every file and folder below `folder`, with its size and modification time.
    static QStringList Everything(const QString& folder)
    {
        QStringList entries;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            entries.append(QStringLiteral("%1 %2 %3")
                               .arg(info.filePath())
                               .arg(info.size())
                               .arg(info.lastModified().toMSecsSinceEpoch()));
        }
        entries.sort();
        return entries;
    }

    // Freezes another process: it keeps what it holds and does nothing more until it is killed.
    static bool Freeze(qint64 pid)
    {
#ifdef _WIN32
        const WinHandle threads(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
        THREADENTRY32 entry {};
        entry.dwSize = sizeof entry;
        bool frozen = false;
        for (BOOL more = Thread32First(threads.Get(), &entry); more; more = Thread32Next(threads.Get(), &entry)) {
            if (entry.th32OwnerProcessID != DWORD(pid))
                continue;
            const WinHandle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
            frozen = (thread.Get() != nullptr && SuspendThread(thread.Get()) != DWORD(-1)) || frozen;
        }
        return frozen;
#else
        return ::kill(pid_t(pid), SIGSTOP) == 0;
#endif
    }

    // Starts a copy of the program in `folder`, its window offscreen.
    static bool StartCopy(const test::TempFolder& folder, QProcess& process)
    {
        const QString program = folder.File(QFileInfo(QStringLiteral(ORVENTO_CONNECTION_PATH)).fileName());
        if (!QFileInfo::exists(program) && !QFile::copy(QStringLiteral(ORVENTO_CONNECTION_PATH), program))
            return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, {});
        return process.waitForStarted();
    }

private slots:
    void aSecondStartLeavesTheInboxToTheFirst()
    {
        test::TempFolder dir;
        QProcess first;
        QVERIFY(StartCopy(dir, first));
        const QString lockFile = dir.File("orvento-connection.lock");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lockFile) && QFileInfo(lockFile).size() > 0, 20000);
        // Written once the program listens for a second start.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.File("Durum.ini")), 20000);
        // Frozen, the first copy keeps its lock but reads no inbox while the second starts.
        QVERIFY(Freeze(first.processId()));

        const QByteArray job("[YazarKasa]\r\nIP=127.0.0.1\r\nPort=9\r\nSeriNo=AT1\r\nTip=SATIŞ\r\n");
        dir.Write("tavro/s.ini", job);
        const QStringList before = Everything(dir.Path());
        std::vector<test::RecordingBoxes::Box> boxes;
        test::RecordingBoxes recording(boxes);
        QVERIFY(!MainProgram::Start(dir.Path(), recording));
        // The running copy is asked over its socket to bring its window forward (once it can), which
        // says more than a box.
        QVERIFY(boxes.empty());
        QCOMPARE(dir.Read("tavro/s.ini"), job);
        QCOMPARE(Everything(dir.Path()), before);

        // The first copy dies without letting go: the next start takes the folder over.
        QVERIFY(QFile::remove(dir.File("tavro/s.ini")));
        first.kill();
        QVERIFY(first.waitForFinished());
        QVERIFY(QFileInfo::exists(lockFile));
        const auto second = MainProgram::Start(dir.Path(), recording);
        QVERIFY(second);
        QVERIFY(boxes.empty());
    }

    void aSecondStartBringsTheRunningWindowForward()
    {
        test::TempFolder dir;
        std::vector<test::RecordingBoxes::Box> boxes;
        test::RecordingBoxes recording(boxes);
        const auto running = MainProgram::Start(dir.Path(), recording);
        QVERIFY(running);
        running->Window().tmrOto->stop();
        running->Window().hide(); // in the tray

        // The program started again beside it asks over the local socket, and ends.
        QProcess second;
        QVERIFY(StartCopy(dir, second));
        QTRY_VERIFY_WITH_TIMEOUT(running->Window().isVisible(), 20000);
        QVERIFY(running->Window().windowState() & Qt::WindowMaximized);
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
        QCOMPARE(second.exitCode(), 1);
        QVERIFY(boxes.empty());
    }

    // The installer asks the running copy to end before it replaces it: it ends without asking,
    // and says why. A request left from before the start is no request.
    void theInstallersRequestEndsTheRunningCopy()
    {
        test::TempFolder dir;
        std::vector<test::RecordingBoxes::Box> boxes;
        test::RecordingBoxes recording(boxes);
        dir.Write(MainProgram::QuitRequestName, "");
        const auto running = MainProgram::Start(dir.Path(), recording);
        QVERIFY(running);
        running->Window().tmrOto->stop();
        QVERIFY(!QFileInfo::exists(dir.File(MainProgram::QuitRequestName)));
        bool quitting = false;
        QObject::connect(&running->Window(), &TAnaForm::Quitting, [&] { quitting = true; });
        QVERIFY(!quitting);

        dir.Write(MainProgram::QuitRequestName, "");
        QTRY_VERIFY_WITH_TIMEOUT(quitting, 5000);
        QVERIFY(!QFileInfo::exists(dir.File(MainProgram::QuitRequestName)));
        QVERIFY(running->Window().mDurum->Lines().contains(QStringLiteral("Kurulum programı kapanmayı istedi.")));
        QVERIFY(boxes.empty());
    }

    // A folder the program cannot write is no copy running there: the box says which folder and why.
    void aFolderThatCannotBeWrittenIsSaidSo()
    {
#ifdef _WIN32
        QSKIP("no read-only view of a folder for the administrator on Windows");
#else
        test::TempFolder dir;
        dir.Write("real/tavro/s.ini", "[YazarKasa]\r\nTip=XRAPOR\r\n");
        const QString view = dir.File("view");
        QVERIFY(QDir().mkpath(view));
        const auto mount = test::ScratchMount::ReadOnlyView(dir.File("real"), view);
        if (!mount.Failure().isEmpty())
            QSKIP(qPrintable("no read-only folder for the administrator: " + mount.Failure()));
        const QStringList before = Everything(dir.File("real"));

        std::vector<test::RecordingBoxes::Box> boxes;
        test::RecordingBoxes recording(boxes);
        QVERIFY(!MainProgram::Start(view, recording));
        QCOMPARE(int(boxes.size()), 1);
        QCOMPARE(boxes[0].caption, QStringLiteral("Orvento Connection vs.1.02.01"));
        QCOMPARE(boxes[0].text,
            "Orvento Connection " + QDir::toNativeSeparators(view)
                + " klasörüne yazamıyor (Read-only file system). Programı yazabileceği bir klasöre kurun ya da bu "
                  "klasöre yazma izni verin.");
        QCOMPARE(Everything(dir.File("real")), before);
#endif
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
