#include "gui/TAnaForm.h"

#include "jobs/JobFile.h"
#include "support/RecordingWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace orvento;

// The automatic receipt service waking for jobs as they arrive in the inbox, with its one-second
// tick held back (an hour apart) so that only arrivals can start a pass.
class ArrivalWindowTest : public QObject {
    Q_OBJECT

    struct Window : test::RecordingWindow {
        explicit Window(bool inbox = true)
            : RecordingWindow([inbox](const test::TempFolder& folder) {
                if (inbox)
                    QDir(folder.Path()).mkdir("tavro");
            })
        {
            form->tmrOto->setInterval(60 * 60 * 1000);
            form->tmrOtoTimer(); // the first pass, which hides the window, is the tick's
        }

        // The way the back office should drop a job: written beside the inbox, then renamed in.
        void RenameIn(const QString& name, const QByteArray& bytes) const
        {
            const QString staged = dir.Write("staged-" + name, bytes);
            QVERIFY(QFile::rename(staged, dir.File("tavro/" + name)));
        }
        quint64 Passes() const { return bridge->Poller.Arrivals().Passes(); }
    };

    static QByteArray Job(const QByteArray& tip, const QByteArray& more = {})
    {
        return "[YazarKasa]\r\nIP=127.0.0.1\r\nPort=4568\r\nSeriNo=AT1\r\nTip=" + tip + "\r\n" + more;
    }

private slots:
    void aJobRenamedInIsTakenWithoutWaitingForTheTick()
    {
        Window w;
        w.RenameIn("a.ini", Job("XRAPOR"));
        QTRY_VERIFY_WITH_TIMEOUT(w.Filed("a.ini"), 10000);
        QCOMPARE(w.operations->Calls, QStringList { "SendXReport a.ini" });
        QVERIFY(w.form->tmrOto->isActive());
    }

    void aJobWrittenKeyByKeyIsTakenOnceAndComplete()
    {
        Window w;
        // Each key as the Windows private-profile routines write it: the whole file rewritten,
        // opened and closed again, 5 ms apart, 44 keys.
        QByteArray text = "[YazarKasa]\r\n";
        QList<QByteArray> states;
        for (const char* key : { "IP=127.0.0.1", "Port=4568", "SeriNo=AT1", "Tip=SATIŞ" })
            states.append(text += QByteArray(key) + "\r\n");
        text += "[Fis]\r\n";
        for (int i = 1; i <= 36; ++i)
            states.append(text += "Anahtar" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n");
        // A whole sale only with its last key.
        for (const char* key : { "AltToplam=10\r\n[Musteri]", "eSenaryo=1\r\n[1]", "Miktar=1", "Fiyat=10" })
            states.append(text += QByteArray(key) + "\r\n");
        QStringList keysAtSale;
        w.operations->During = [&](JobFile* job) { keysAtSale.append(job->ReadString("Fis", "Anahtar36")); };
        std::atomic<bool> written = false;
        std::thread writer([&] {
            for (const QByteArray& state : states) {
                QFile file(w.dir.File("tavro/s.ini"));
                if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    file.write(state);
                file.close();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            written = true;
        });
        // Passes at any moment meanwhile, as the tick may come.
        while (!written) {
            w.form->tmrOtoTimer();
            QTest::qWait(7);
        }
        writer.join();
        QTRY_VERIFY_WITH_TIMEOUT(w.Filed("s.ini"), 10000);
        QCOMPARE(w.operations->Calls, QStringList { "SendSale s.ini" });
        QCOMPARE(keysAtSale, QStringList { "36" });
    }

    void aHiddenTemporaryFileRenamedToItsNameIsSoldOnce()
    {
        Window w;
        QStringList expected;
        for (int i = 0; i < 20; ++i) {
            const QString name = QStringLiteral("s%1.ini").arg(i, 6, 10, QLatin1Char('0'));
            const QString hidden = QStringLiteral("tavro/.s%1").arg(i, 6, 10, QLatin1Char('0'));
            w.dir.Write(hidden, Job("SATIŞ"));
            QTest::qWait(i % 4 * 20); // the service may look in meanwhile
            QVERIFY(QFile::rename(w.dir.File(hidden), w.dir.File("tavro/" + name)));
            expected.append("SendSale " + name);
        }
        QTRY_VERIFY_WITH_TIMEOUT(w.operations->Calls.size() >= 20 && w.Filed("s000019.ini"), 10000);
        QTest::qWait(300);
        w.operations->Calls.sort();
        QCOMPARE(w.operations->Calls, expected);
    }

    void aBurstOfRenamesWakesOnlyAFewPassesAndItsOwnWriteBacksNone()
    {
        Window w;
        for (int i = 0; i < 100; ++i)
            w.dir.Write(QStringLiteral("staged-%1.ini").arg(i), Job("XRAPOR", "[Test]\r\nOnay=1\r\n"));
        const quint64 before = w.Passes();
        std::thread dropper([&] {
            for (int i = 0; i < 100; ++i)
                QFile::rename(w.dir.File(QStringLiteral("staged-%1.ini").arg(i)),
                    w.dir.File(QStringLiteral("tavro/%1.ini").arg(i)));
        });
        dropper.join();
        QTRY_VERIFY_WITH_TIMEOUT(QDir(w.dir.File("tavro/onay")).count() == 102, 30000);
        const quint64 passes = w.Passes() - before;
        QVERIFY2(passes <= 5, qPrintable(QStringLiteral("%1 passes").arg(passes)));
        // Every job was written back (renamed in over itself) and moved: none of that wakes a pass.
        QTest::qWait(500);
        QCOMPARE(w.Passes() - before, passes);
        QCOMPARE(w.operations->Calls.size(), 100);
    }

    void aJobLeftInTheInboxAfterItsWriteBackWakesNoFurtherPass()
    {
        Window w;
        w.dir.Write("tavro/onay/x.ini", "an earlier job of that name");
        w.RenameIn("x.ini", Job("XRAPOR", "[Test]\r\nOnay=0\r\n"));
        QTRY_COMPARE_WITH_TIMEOUT(w.operations->Calls.size(), 1, 10000);
        const quint64 passes = w.Passes();
        // Written back (renamed in over itself) and left where it is: only the tick looks again.
        QTest::qWait(500);
        QCOMPARE(w.Passes(), passes);
        QCOMPARE(w.operations->Calls, QStringList { "SendXReport x.ini" });
        QVERIFY(QFileInfo::exists(w.dir.File("tavro/x.ini")));
    }

    void arrivalsNeverResumeAStoppedService()
    {
        Window w;
        w.RenameIn("a.ini", Job("XRAPOR", "[Test]\r\nThrow=Cihaza ulaşılamadı\r\n"));
        QTRY_COMPARE_WITH_TIMEOUT(int(w.boxes.size()), 1, 10000);
        QVERIFY(!w.form->tmrOto->isActive());
        w.RenameIn("b.ini", Job("XRAPOR"));
        QTest::qWait(500);
        QCOMPARE(w.operations->Calls, QStringList { "SendXReport a.ini" });
        QVERIFY(!w.Filed("b.ini"));
    }

    void anInboxMadeAfterStartIsWatched()
    {
        Window w(false);
        QVERIFY(QDir(w.dir.Path()).mkdir("tavro"));
        w.RenameIn("a.ini", Job("XRAPOR"));
        QTRY_VERIFY_WITH_TIMEOUT(w.Filed("a.ini"), 10000);
        QCOMPARE(w.operations->Calls, QStringList { "SendXReport a.ini" });
    }
};

QTEST_MAIN(ArrivalWindowTest)
#include "ArrivalWindowTest.moc"
