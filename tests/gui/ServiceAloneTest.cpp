#include "gui/LogView.h"
#include "gui/TAnaForm.h"
#include "service/ServiceClient.h"
#include "service/StatusFile.h"

#include "support/RecordingBoxes.h"
#include "support/SimProcess.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cstring>

#ifndef _WIN32
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace orvento;

// The receipt service alone (`--service`), as a process of its own with no display, and the
// windows that attach to it over the local socket.
class ServiceAloneTest : public QObject {
    Q_OBJECT

    struct Service {
        test::TempFolder dir;
        QProcess process;

        explicit Service(uint16_t devicePort)
        {
            const QString program = dir.File(QFileInfo(QStringLiteral(ORVENTO_CONNECTION_PATH)).fileName());
            QFile::copy(QStringLiteral(ORVENTO_CONNECTION_PATH), program);
            dir.Write("Ayar.ini",
                QStringLiteral("[Device]\r\neATKodu=AT1\r\ncbPort=%1\r\neIpAdres=127.0.0.1\r\n").arg(devicePort).toUtf8());
            QDir().mkpath(dir.File("tavro"));
            // No display of any kind: the service must not need one.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
                environment.remove(QString::fromLatin1(name));
            process.setProcessEnvironment(environment);
            process.setProcessChannelMode(QProcess::ForwardedChannels);
            process.start(program, { QStringLiteral("--service") });
        }

        // Durum.ini as Python's configparser reads it (UTF-16 with its BOM): "key=value" lines.
        QMap<QString, QString> Status() const
        {
            QProcess python;
            python.start(QStringLiteral("python3"),
                { QStringLiteral("-c"),
                    QStringLiteral("import configparser,sys\n"
                                   "c=configparser.ConfigParser(interpolation=None)\n"
                                   "c.optionxform=str\n"
                                   "c.read(sys.argv[1],encoding='utf-16')\n"
                                   "[print(k+'='+v) for k,v in c['Durum'].items()]"),
                    dir.File(QString::fromLatin1(StatusFile::FileName)) });
            python.waitForFinished(20000);
            QMap<QString, QString> values;
            for (const QString& line : QString::fromUtf8(python.readAllStandardOutput()).split(u'\n')) {
                const qsizetype eq = line.indexOf(u'=');
                if (eq > 0)
                    values.insert(line.left(eq), line.mid(eq + 1));
            }
            return values;
        }

        void Drop(const QString& name, const QByteArray& bytes) const
        {
            const QString temporary = dir.Write("." + name + ".tmp", bytes);
            QVERIFY(QFile::rename(temporary, dir.File("tavro/" + name)));
        }
    };

private slots:
    void windowsAttachAnswerAndAskWhileTheServiceRunsAlone()
    {
#ifdef _WIN32
        QSKIP("reads Durum.ini with python3 and stops the service by a signal; the Windows build reads "
              "Durum.ini with the private-profile routines instead (StatusFileTest)");
#endif
        test::SimProcess sim;
        // The sale is carried out and its answer never comes: the operator must be asked.
        sim.SetScenario(R"({"rules":[{"endpoint":"CompleteSale","action":"complete-drop"}]})");
        Service service(sim.HttpPort());
        QVERIFY(service.process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(service.Status().value("Calisiyor") == "1", 30000);

        service.Drop("s.ini",
            QStringLiteral("[YazarKasa]\r\nIP=127.0.0.1\r\nPort=%1\r\nSeriNo=AT1\r\nTip=SATIŞ\r\n"
                           "[Fis]\r\nOnay=0\r\nAltToplam=60\r\nOdemeTuru=1\r\nOdemeTutari=60\r\n"
                           "[Musteri]\r\neSenaryo=1\r\nAdi=Ayşe\r\n"
                           "[1]\r\nKalemAdi=Çay\r\nKisimNo=1\r\nMiktar=2\r\nFiyat=30\r\nBirim=ADET\r\n")
                .arg(sim.HttpPort())
                .toUtf8());
        // Nobody is there to answer: the job waits for a window, and the back office can see it.
        QTRY_VERIFY_WITH_TIMEOUT(service.Status().value("OperatorBekleyenIs") == "1", 30000);
        QMap<QString, QString> status = service.Status();
        QCOMPARE(status.value("Calisiyor"), QStringLiteral("1"));
        QCOMPARE(status.value("BekleyenIs"), QStringLiteral("1"));
        QVERIFY(QDateTime::fromString(status.value("Guncelleme"), "yyyy-MM-dd HH:mm:ss").isValid());

        // A second window first, one that does not answer: it is asked too.
        ServiceClient watcher(service.dir.Path());
        QSignalSpy asked(&watcher, &ServiceSession::QuestionAsked);
        QSignalSpy withdrawn(&watcher, &ServiceSession::QuestionWithdrawn);
        QVERIFY(watcher.Attach(20000));
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 20000);
        const UnansweredJob job = asked[0][0].value<UnansweredJob>();
        QCOMPARE(job.Name, QStringLiteral("s.ini"));
        QCOMPARE(job.Type, QStringLiteral("SATIŞ"));
        // The amount with the user's separators, as the question shows it.
        QVERIFY(job.Amount.startsWith(QStringLiteral("60")) && job.Amount.size() == 5);
        QVERIFY(job.Id > 0);
        QVERIFY(job.Text.startsWith(QStringLiteral("\"s.ini\" işi (SATIŞ, %1 TL)").arg(job.Amount)));
        QCOMPARE(watcher.Status().State, ServiceState::WaitingForOperator);

        // The window answers "Yapılmadı Say" and confirms it; the other window's question is withdrawn.
        ServiceClient client(service.dir.Path());
        TAnaForm window(client);
        std::vector<test::RecordingBoxes::Box> boxes;
        auto recording = std::make_unique<test::RecordingBoxes>(boxes);
        recording->Answers = { 1, 0 };
        test::RecordingBoxes* recorder = &*recording;
        window.SetMessageBoxes(std::move(recording));
        QVERIFY(client.Attach(20000));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), size_t(2), 20000);
        QCOMPARE(boxes[0].text, job.Text);
        QTRY_COMPARE_WITH_TIMEOUT(withdrawn.size(), 1, 20000);
        QCOMPARE(withdrawn[0][0].value<qint64>(), job.Id);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(service.dir.File("tavro/red/s.ini")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(service.Status().value("SonSonuc") == "red", 30000);
        status = service.Status();
        QCOMPARE(status.value("SonIs"), QStringLiteral("s.ini"));
        QCOMPARE(status.value("OperatorBekleyenIs"), QStringLiteral("0"));
        QCOMPARE(status.value("Cihaz"), QStringLiteral("127.0.0.1:%1").arg(sim.HttpPort()));

        // A report button reaches the device through the service, and its lines reach every window.
        QTRY_VERIFY_WITH_TIMEOUT(!client.Busy() && window.btnReportX->isEnabled(), 20000);
        recorder->Answers.clear();
        window.btnReportX->click();
        QTRY_VERIFY_WITH_TIMEOUT(sim.JournalText().find("\"target\":\"/QueryReport\"") != std::string::npos, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(window.mDurum->toPlainText().contains(QStringLiteral("XReport")), 30000);

        // Closing a window ends the window alone, without a question: the service goes on.
        QSignalSpy quitting(&window, &TAnaForm::Quitting);
        window.Button7->click();
        QCOMPARE(quitting.size(), 1);
        QCOMPARE(boxes.size(), size_t(2)); // only the question about the sale and its confirmation
        QCOMPARE(service.process.state(), QProcess::Running);

        // Stopped by the system: a clean end, and the status file says so.
#ifndef _WIN32
        ::kill(pid_t(service.process.processId()), SIGTERM);
        QVERIFY(service.process.waitForFinished(60000));
        QCOMPARE(service.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(service.process.exitCode(), 0);
        QCOMPARE(service.Status().value("Calisiyor"), QStringLiteral("0"));
        QTRY_VERIFY_WITH_TIMEOUT(!client.Attached(), 20000);
        QCOMPARE(window.lblDurum->text(), QStringLiteral("Servis çalışmıyor"));
        // Nothing the window offers would reach a device now.
        QVERIFY(!window.btnReportX->isEnabled());
        QVERIFY(!window.cbxOtomatikFis->isEnabled());
#endif
        service.process.kill();
        service.process.waitForFinished();
    }

#ifndef _WIN32
    // Only the service's own user (and the administrator) may drive the device through its socket:
    // even with the socket file opened to everyone, another user's connection is dropped unheard.
    void aConnectionFromAnotherUserIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("needs the administrator, to connect as another user");
        test::SimProcess sim;
        Service service(sim.HttpPort());
        QVERIFY(service.process.waitForStarted());
        const QString socketPath = service.dir.File("orvento-connection.sock");
        // The status file is first written once the socket is there and closed to others.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(service.dir.File(QString::fromLatin1(StatusFile::FileName))), 30000);
        QCOMPARE(QFileInfo(socketPath).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());
        ::chmod(QFile::encodeName(service.dir.Path()).constData(), 0755);
        ::chmod(QFile::encodeName(socketPath).constData(), 0666);

        // As `user`: connects, asks to attach, and says how many bytes came back before the end.
        const auto bytesHeardAs = [&](uid_t user) {
            int pipe[2];
            if (::pipe(pipe) != 0)
                return -2;
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(pipe[0]);
                int heard = -1; // could not connect
                if (::setgid(user) == 0 && ::setuid(user) == 0) {
                    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                    sockaddr_un address {};
                    address.sun_family = AF_UNIX;
                    const QByteArray path = QFile::encodeName(socketPath);
                    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
                    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                        const char attach[] = "{\"t\":\"attach\"}\n";
                        [[maybe_unused]] const ssize_t sent = ::write(fd, attach, sizeof attach - 1);
                        timeval limit { 10, 0 };
                        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
                        char buffer[256];
                        const ssize_t got = ::read(fd, buffer, sizeof buffer);
                        heard = got < 0 ? 0 : int(got);
                    }
                }
                [[maybe_unused]] const ssize_t told = ::write(pipe[1], &heard, sizeof heard);
                ::_exit(0);
            }
            ::close(pipe[1]);
            int heard = -2;
            // The service answers in its own process; this one only waits.
            if (::read(pipe[0], &heard, sizeof heard) != sizeof heard)
                heard = -2;
            ::close(pipe[0]);
            ::waitpid(child, nullptr, 0);
            return heard;
        };
        QVERIFY(bytesHeardAs(::geteuid()) > 0); // its own user hears the service's state
        QCOMPARE(bytesHeardAs(65534), 0); // another user is connected, then dropped unheard

        ::kill(pid_t(service.process.processId()), SIGTERM);
        QVERIFY(service.process.waitForFinished(60000));
        QCOMPARE(service.process.exitCode(), 0);
    }
#endif
};

QTEST_MAIN(ServiceAloneTest)
#include "ServiceAloneTest.moc"
