#include "inbox/Bridge.h"
#include "service/ReceiptService.h"
#include "service/StatusFile.h"

#include "support/NoQuietPeriod.h"
#include "support/SimProcess.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace orvento;

// The receipt service without any window: how it stops, goes on and ends, and what its status file
// says meanwhile.
class ReceiptServiceTest : public QObject {
    Q_OBJECT

    struct Rig {
        test::TempFolder dir;
        std::unique_ptr<Bridge> bridge;
        std::unique_ptr<ReceiptService> service;

        Rig(ReceiptService::Mode mode, uint16_t port)
        {
            test::NoQuietPeriod(dir);
            dir.Write("tavro/s.ini",
                QStringLiteral("[YazarKasa]\r\nIP=127.0.0.1\r\nPort=%1\r\nSeriNo=AT1\r\nTip=XRAPOR\r\n").arg(port).toUtf8());
            bridge = std::make_unique<Bridge>(dir.Path());
            service = std::make_unique<ReceiptService>(*bridge, mode);
            service->Start();
            service->tmrOto->stop();
        }

        // Durum.ini's keys and values, read back from its UTF-16 text.
        QMap<QString, QString> Status() const
        {
            const QByteArray bytes = dir.Read(QString::fromLatin1(StatusFile::FileName));
            QMap<QString, QString> values;
            if (!bytes.startsWith("\xff\xfe"))
                return values;
            const QString text = QString::fromUtf16(
                reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
            for (const QString& line : text.split(QStringLiteral("\r\n"))) {
                const qsizetype eq = line.indexOf(u'=');
                if (eq > 0)
                    values.insert(line.left(eq), line.mid(eq + 1));
            }
            return values;
        }
    };

private slots:
    // Nothing reached the device: beside a window the service stops as it always did; alone, where
    // nobody may be there to switch it on again, the job keeps its place and is tried again.
    void aJobThatNeverReachedTheDeviceStopsOnlyAServiceWithAWindow()
    {
        struct Case {
            ReceiptService::Mode Mode;
            bool KeepsRunning;
        };
        for (const Case& c : { Case { ReceiptService::Mode::WithWindow, false }, Case { ReceiptService::Mode::Alone, true } }) {
            Rig rig(c.Mode, 9); // nothing listens there: the connection is refused
            QSignalSpy errors(rig.service.get(), &ServiceSession::ErrorRaised);
            rig.service->tmrOtoTimer();
            const ServiceStatus status = rig.service->Status();
            QCOMPARE(status.Running, c.KeepsRunning);
            QVERIFY(!status.Reason.isEmpty());
            QVERIFY(QFile::exists(rig.dir.File("tavro/s.ini")));
            const QMap<QString, QString> file = rig.Status();
            QCOMPARE(file.value("Calisiyor"), c.KeepsRunning ? QStringLiteral("1") : QStringLiteral("0"));
            QCOMPARE(file.value("Neden"), status.Reason);
            QCOMPARE(file.value("BekleyenIs"), QStringLiteral("1"));
            if (c.KeepsRunning) {
                QVERIFY(errors.isEmpty());
                QCOMPARE(StatusLine(status), QStringLiteral("Servis çalışıyor · yeniden denenecek: ") + status.Reason);
                QVERIFY(!rig.service->tmrOto->isActive()); // not every second: every 30 s
            } else {
                QCOMPARE(errors.size(), 1);
                QCOMPARE(StatusLine(status).left(14), QStringLiteral("Servis durdu: "));
            }
        }
    }

    // A failure after the request may have reached the device stops even a service that runs alone.
    void aDeviceFailureStopsAServiceRunningAlone()
    {
        test::SimProcess sim;
        sim.SetScenario(R"({"rules":[{"endpoint":"QueryReport","action":"status","status":503}]})");
        Rig rig(ReceiptService::Mode::Alone, sim.HttpPort());
        rig.bridge->Link.Baglandi = true;
        rig.service->tmrOtoTimer();
        QVERIFY(!rig.service->Status().Running);
        QCOMPARE(rig.Status().value("Calisiyor"), QStringLiteral("0"));
    }

    // The end asked for while the operator is asked: the job stays for the next start, nothing is
    // sent, and the status file says the service no longer runs.
    void anEndAskedForDuringAQuestionLeavesTheJobInPlace()
    {
        Rig rig(ReceiptService::Mode::Alone, 9);
        QSignalSpy finished(rig.service.get(), &ReceiptService::Finished);
        std::optional<UnansweredJobAnswer> answer;
        QTimer::singleShot(0, rig.service.get(), [&] { rig.service->Shutdown(); });
        UnansweredJob job;
        job.Id = 3;
        job.Name = QStringLiteral("s.ini");
        answer = rig.service->AskUnansweredJob(job);
        QCOMPARE(answer->Choice, UnansweredJobChoice::Hold);
        QVERIFY(rig.service->ShuttingDown());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(rig.Status().value("Calisiyor"), QStringLiteral("0"));
        QVERIFY(QFile::exists(rig.dir.File("tavro/s.ini")));
        // No pass starts any more.
        rig.service->tmrOtoTimer();
        QVERIFY(QFile::exists(rig.dir.File("tavro/s.ini")));
    }

    // The first answer wins; a late one, or one to another question, changes nothing.
    void theFirstAnswerWins()
    {
        Rig rig(ReceiptService::Mode::Alone, 9);
        UnansweredJob job;
        job.Id = 5;
        job.Name = QStringLiteral("s.ini");
        QTimer::singleShot(0, rig.service.get(), [&] {
            rig.service->Answer(4, { UnansweredJobChoice::SendAgain, {} });
            rig.service->Answer(5, { UnansweredJobChoice::CompletedOnDevice, QStringLiteral("F1") });
            rig.service->Answer(5, { UnansweredJobChoice::SendAgain, {} });
        });
        QSignalSpy withdrawn(rig.service.get(), &ServiceSession::QuestionWithdrawn);
        const UnansweredJobAnswer answer = rig.service->AskUnansweredJob(job);
        QCOMPARE(answer.Choice, UnansweredJobChoice::CompletedOnDevice);
        QCOMPARE(answer.InvoiceNo, QStringLiteral("F1"));
        QCOMPARE(withdrawn.size(), 1);
        QVERIFY(!rig.service->OpenQuestion());
    }
};

QTEST_MAIN(ReceiptServiceTest)
#include "ReceiptServiceTest.moc"
