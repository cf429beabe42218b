// The job history: a short scripted day of the receipt service read back in the window, as CSV
// and by --history, from a second, read-only connection.

#include "gui/HistoryWindow.h"
#include "gui/CommandLine.h"
#include "inbox/DeviceOperations.h"
#include "inbox/InboxPoller.h"
#include "inbox/JobHistory.h"

#include "support/JournalFiles.h"
#include "support/LinkHarness.h"
#include "support/NoQuietPeriod.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextStream>


using namespace orvento;
using namespace orvento::test;

namespace {

const QByteArray SaleItems = "[Musteri]\r\neSenaryo=1\r\n[1]\r\nKalemAdi=Çay\r\nKisimNo=1\r\nMiktar=1\r\nFiyat=1\r\n"
                             "Birim=ADET\r\n";

QByteArray Job(const QByteArray& tip, const QByteArray& more = {})
{
    return "[YazarKasa]\r\nIP=127.0.0.1\r\nPort=4568\r\nSeriNo=AT0000124707\r\nTip=" + tip + "\r\n" + more;
}

QByteArray Sale(const QByteArray& amount)
{
    return Job("SATIŞ", "[Fis]\r\nOnay=0\r\nAltToplam=" + amount + "\r\nOdemeTuru=1\r\nOdemeTutari=" + amount + "\r\n")
        + SaleItems;
}

// One day of the service: a sale, a sale the device refused, one we refused, a Z report, a
// Tip we do not know, and a sale that got no answer (the operator holds it).
struct ScriptedDay {
    LinkHarness Harness;
    DeviceOperations Operations;
    InboxPoller Poller { Harness.Link, Operations };
    QDate Day = Harness.Clock.Now().date();
    QDate On = Day; // the day the next job runs on

    ScriptedDay()
    {
        NoQuietPeriod(Harness.Folder);
        ScriptedTransport& device = Harness.UseScriptedDevice();
        Harness.Link.Baglandi = true;
        Run(10, 0, "a.ini", Sale("1234,5"), [&] {
            device.ThenJson("{\"HasError\":false,\"Data\":{\"Id\":\"7\",\"FinancialDocuments\":[{\"InvoiceNo\":"
                            "\"A-100\"}]}}");
        });
        Run(10, 5, "b.ini", Sale("50"),
            [&] { device.ThenJson("{\"HasError\":true,\"ErrorCode\":\"E12\",\"Message\":\"Kart okunamadı\"}"); });
        Run(10, 10, "c.ini", Sale("abc"), [] {});
        Run(10, 15, "z.ini", Job("ZRAPOR"), [&] { device.ThenJson("{\"HasError\":false,\"Data\":{\"ZNo\":\"42\"}}"); });
        Run(10, 20, "q.ini", Job("FOO"), [] {});
        Run(10, 25, "u.ini", Sale("99,9"), [&] {
            HttpResult lost;
            lost.Result = HttpResult::Outcome::Unreachable;
            device.Then(lost);
        });
    }

    template <typename Script> void Run(int hour, int minute, const char* name, const QByteArray& bytes, Script script)
    {
        Harness.Clock.Set(QDateTime(On, QTime(hour, minute)));
        Harness.Folder.Write(QStringLiteral("tavro/") + QString::fromLatin1(name), bytes);
        script();
        Poller.RunPass();
    }
    QString JournalPath() const { return Harness.Folder.File(QString::fromLatin1(Journal::FileName)); }
};

} // namespace

class HistoryWindowTest : public QObject {
    Q_OBJECT

private slots:
    void theDayShowsEveryJobWithItsOutcomeAndTheSearchFilters();
    void theCsvIsWhatTurkishExcelReads();
    void anEarlierJournalIsReadAsItIsAndNeverChanged();
    void lookingBackWritesNothing();
};

void HistoryWindowTest::theDayShowsEveryJobWithItsOutcomeAndTheSearchFilters()
{
    ScriptedDay day;
    QCOMPARE(day.Harness.Operator.Questions.size(), 1); // the unanswered sale, held
    // The log names each job and its outcome after it.
    const QStringList summaries = day.Harness.Operator.LogLines.filter(QStringLiteral(" · "));
    QCOMPARE(summaries.size(), 6);
    QCOMPARE(summaries[0], QStringLiteral("a.ini · SATIŞ · 1.234,50 TL → onay, fatura A-100"));
    QCOMPARE(summaries[1], QStringLiteral("b.ini · SATIŞ · 50,00 TL → red, HATA E12 Kart okunamadı"));
    QVERIFY2(summaries[2].startsWith(QStringLiteral("c.ini · SATIŞ → red, HATA TUTAR Tutar okunamadı")),
        qPrintable(summaries[2]));
    QCOMPARE(summaries[3], QStringLiteral("z.ini · ZRAPOR → onay, Z no 42"));
    QCOMPARE(summaries[4], QStringLiteral("q.ini · FOO → red, HATA TIP Bilinmeyen iş tipi; gönderilmedi"));
    QCOMPARE(summaries[5], QStringLiteral("u.ini · SATIŞ · 99,90 TL → cevap alınamadı"));

    HistoryWindow window(day.JournalPath(), day.Harness.Clock);
    HistoryModel& model = window.Model();
    const auto rows = [&] {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model.columnCount(); ++column)
                cells << model.index(row, column).data().toString();
            texts << cells.join(u'|');
        }
        return texts;
    };
    const QString sep = QString(RegionalSettings::FromSystem().TimeSeparator);
    const auto at = [&](const char* hhmm) { return QString::fromLatin1(hhmm).replace(u':', sep) + sep + "00"; };
    const QString refusal = model.index(2, HistoryModel::Detail).data().toString();
    QVERIFY2(refusal.startsWith("HATA TUTAR Tutar okunamadı"), qPrintable(refusal));
    QCOMPARE(rows(),
        (QStringList { at("10:00") + "|a.ini|SATIŞ|" + model.AmountText(*model.JobAt(0)) + "|tamam|fatura A-100",
            at("10:05") + "|b.ini|SATIŞ|" + model.AmountText(*model.JobAt(1)) + "|red|HATA E12 Kart okunamadı",
            at("10:10") + "|c.ini|SATIŞ||red|" + refusal, at("10:15") + "|z.ini|ZRAPOR||tamam|Z no 42",
            at("10:20") + "|q.ini|FOO||red|HATA TIP Bilinmeyen iş tipi; gönderilmedi",
            at("10:25") + "|u.ini|SATIŞ|" + model.AmountText(*model.JobAt(5))
                + "|belirsiz|cevap alınamadı; sonucu cihazdan okuyun" }));
    QCOMPARE(*model.JobAt(0)->Filed.Amount, 1234.5);
    QCOMPARE(*model.JobAt(5)->Filed.Amount, 99.9);
    // Refused and unknown outcomes stand out; completed ones do not.
    QVERIFY(!model.index(0, 0).data(Qt::BackgroundRole).isValid());
    QVERIFY(model.index(1, 0).data(Qt::BackgroundRole).isValid());
    QVERIFY(model.index(5, 0).data(Qt::BackgroundRole).isValid());
    QVERIFY(model.index(5, 0).data(Qt::BackgroundRole) != model.index(1, 0).data(Qt::BackgroundRole));

    // The search, as typed: a file name, an invoice number, an amount with or without grouping.
    const auto names = [&] {
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.JobAt(row)->FileName;
        return shown;
    };
    const RegionalSettings regional = RegionalSettings::FromSystem();
    const struct {
        QString typed;
        QStringList shown;
    } searches[] = {
        { "z.INI", { "z.ini" } },
        { "a-100", { "a.ini" } },
        { "1" + QString(regional.ThousandSeparator) + "234", { "a.ini" } },
        { "1234" + QString(regional.DecimalSeparator) + "50", { "a.ini" } },
        { "99" + QString(regional.DecimalSeparator) + "9", { "u.ini" } },
        // The error it ended with, in any case: its code and its message.
        { "kart", { "b.ini" } },
        { "e12", { "b.ini" } },
        { "TIP", { "q.ini" } },
        { "nothing like it", {} },
        { "", { "a.ini", "b.ini", "c.ini", "z.ini", "q.ini", "u.ini" } },
    };
    for (const auto& search : searches) {
        window.Search()->setText(search.typed);
        QVERIFY2(names() == search.shown, qPrintable(search.typed + " -> " + names().join(',')));
    }

    // The unanswered sale's attempt says that no answer came, and where to look.
    window.Table()->selectRow(5);
    const QString attempts = window.Attempts()->toPlainText();
    QVERIFY2(attempts.contains("İstek:\n{\n  \"TransactionHandle\": {") && attempts.contains("\n  \"Sale\": {"),
        qPrintable(attempts));
    QVERIFY2(attempts.contains("Cevap alınamadı") && attempts.contains("cihazdan okuyun"), qPrintable(attempts));
    window.Table()->selectRow(0);
    QVERIFY2(window.Attempts()->toPlainText().contains("Cevap (200)"), qPrintable(window.Attempts()->toPlainText()));
    QVERIFY2(window.Attempts()->toPlainText().contains("\n        \"InvoiceNo\": \"A-100\""),
        qPrintable(window.Attempts()->toPlainText()));

    // A job that finishes while the window is open appears at the next reading, the selection kept.
    // The held sale is taken out of the inbox first: a pass stops at it, and where it stands in
    // the folder's order (before x.ini on Windows) is the system's choice.
    QVERIFY(QFile::rename(day.Harness.Folder.File("tavro/u.ini"), day.Harness.Folder.File("u.ini")));
    day.Run(11, 0, "x.ini", Job("XRAPOR"), [&] { day.Harness.Device.ThenJson("{\"HasError\":false}"); });
    window.Refresh();
    QCOMPARE(model.rowCount(), 7);
    QCOMPARE(window.Table()->currentIndex().row(), 0);

    // The day before holds nothing; a date beyond the journal's 30 days says so.
    window.ShowDay(day.Day.addDays(-1));
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(window.Note()->isHidden());
    window.ShowDay(day.Day.addDays(-31));
    QVERIFY(!window.Note()->isHidden());
    QVERIFY(window.Note()->text().contains("30 gün"));
}

void HistoryWindowTest::theCsvIsWhatTurkishExcelReads()
{
    ScriptedDay day;
    JobHistory history(day.JournalPath());
    const QByteArray csv = HistoryCsv(history.Jobs(day.Day, day.Day), RegionalSettings::Turkish());
    // Each sale's warnings, kept with the job from its first attempt (the day has no birim.ini).
    const QByteArray unitWarning = "\"[1] Birim=ADET: birim.ini'de ADET yok; C62 (adet) gönderildi";
    const QByteArray expected
        = "\xEF\xBB\xBF"
          "Tarih;Saat;Dosya;Tip;Tutar;Sonuç;Klasör;Fatura/Z No;Hata Kaynağı;Hata Kodu;Hata Mesajı;Deneme;Uyarılar\r\n"
          "05.03.2026;10:00:00;a.ini;SATIŞ;1234,50;tamam;onay;A-100;;;;1;" + unitWarning
        + " | Kalemlerin toplamı 1, [Fis] AltToplam=1234,5 ile tutmuyor\"\r\n"
          "05.03.2026;10:05:00;b.ini;SATIŞ;50,00;red;red;;Cihaz;E12;Kart okunamadı;1;" + unitWarning
        + " | Kalemlerin toplamı 1, [Fis] AltToplam=50 ile tutmuyor\"\r\n"
          "05.03.2026;10:10:00;c.ini;SATIŞ;;red;red;;Orvento;TUTAR;"
          "\"Tutar okunamadı: [Fis] AltToplam=\"\"abc\"\" (ondalık ayırıcı \"\",\"\")\";0;\r\n"
          "05.03.2026;10:15:00;z.ini;ZRAPOR;;tamam;onay;42;;;;1;\r\n"
          "05.03.2026;10:20:00;q.ini;FOO;;red;red;;Orvento;TIP;\"Bilinmeyen iş tipi; gönderilmedi\";0;\r\n"
          "05.03.2026;10:25:00;u.ini;SATIŞ;99,90;belirsiz;;;;;;1;" + unitWarning
        + " | Kalemlerin toplamı 1, [Fis] AltToplam=99,9 ile tutmuyor\"\r\n";
    QCOMPARE(csv, expected);

    // The window exports what it shows; --history prints the day with this user's separators.
    HistoryWindow window(day.JournalPath(), day.Harness.Clock);
    window.Search()->setText("b.ini");
    const QString path = day.Harness.Folder.File("export.csv");
    QString suggested;
    window.AskExportPath = [&](const QString& name) {
        suggested = name;
        return path;
    };
    window.findChild<QPushButton*>()->click();
    QCOMPARE(suggested, QString("is-gecmisi-2026-03-05.csv"));
    const QByteArray exported = day.Harness.Folder.Read("export.csv");
    QCOMPARE(exported.count("\r\n"), 2);
    QVERIFY(exported.contains(";b.ini;"));
    // It says where it saved, and keeps saying so when the day is read again.
    const QString saved = QStringLiteral("Dışa aktarıldı: ") + QDir::toNativeSeparators(path);
    QCOMPARE(window.Note()->text(), saved);
    window.Refresh();
    QCOMPARE(window.Note()->text(), saved);
    QVERIFY(!window.Note()->isHidden());

    // A range of days: the next day's job comes too, the search still applied.
    day.Run(9, 0, "b.ini", Sale("7"), [&] { day.Harness.Device.ThenJson("{\"HasError\":false}"); });
    day.On = day.Day.addDays(1);
    day.Run(9, 0, "b.ini", Sale("8"), [&] { day.Harness.Device.ThenJson("{\"HasError\":false}"); });
    window.SetExportUntil(day.Day.addDays(1));
    window.findChild<QPushButton*>()->click();
    QCOMPARE(suggested, QString("is-gecmisi-2026-03-05_2026-03-06.csv"));
    QCOMPARE(day.Harness.Folder.Read("export.csv").count(";b.ini;"), 3);

    QString printed;
    QTextStream out(&printed);
    QCOMPARE(RunCommandLine({ "orvento-connection", "--history", "2026-03-05" }, day.Harness.Folder.Path(), out),
        std::optional<int>(0));
    out.flush();
    QCOMPARE(printed, QString::fromUtf8(HistoryCsv(history.Jobs(day.Day, day.Day), RegionalSettings::FromSystem())));
    printed.clear();
    QCOMPARE(RunCommandLine({ "orvento-connection", "--history", "5.3.2026" }, day.Harness.Folder.Path(), out),
        std::optional<int>(CommandLineUsage));
}

void HistoryWindowTest::anEarlierJournalIsReadAsItIsAndNeverChanged()
{
    LinkHarness harness;
    const QString path = harness.Folder.File(QString::fromLatin1(Journal::FileName));
    JobHistory none(path);
    QVERIFY(none.Jobs(QDate(2026, 3, 5), QDate(2026, 3, 5)).empty());
    QVERIFY2(!QFileInfo::exists(path), "the reader never makes a journal");

    // Version 1, as the program before this one left it: a sale written back into onay.
    const qint64 sent = QDateTime(QDate(2026, 3, 5), QTime(9, 30)).toMSecsSinceEpoch();
    const QByteArray sql = QByteArray(FirstJournalTable) + VersionOneColumns
        + "INSERT INTO Exchanges (FileName, Sha256, JobType, Endpoint, Body, SentAt, State, Status, Reply,"
          " AnsweredAt, ClosedAt, CloseReason, Folder) VALUES ('s.ini', 'aa', 'SATIŞ', 'CompleteSale',"
          " '{}', "
        + QByteArray::number(sent) + ", 'closed', 200, '{}', " + QByteArray::number(sent) + ", "
        + QByteArray::number(sent) + ", 'written-back', 'onay');";
    QCOMPARE(RunOnJournal(path, sql), QString());

    JobHistory history(path);
    const std::vector<HistoryJob> jobs = history.Jobs(QDate(2026, 3, 5), QDate(2026, 3, 5));
    QCOMPARE(jobs.size(), size_t(1));
    QCOMPARE(jobs[0].FileName, QString("s.ini"));
    QCOMPARE(jobs[0].Result, HistoryJob::Outcome::Done);
    QCOMPARE(jobs[0].Attempts, 1);
    QCOMPARE(history.Attempts(jobs[0].JobId).size(), size_t(1));

    QCOMPARE(JournalVersion(path), 1);
}

// --history writes nothing beside the journal: not on a stopped program (no -wal file, which
// opening the file would make, with its -shm), not beside a running one.
void HistoryWindowTest::lookingBackWritesNothing()
{
    LinkHarness harness;
    const QString path = harness.Folder.File(QString::fromLatin1(Journal::FileName));
    auto journal = std::make_unique<Journal>(path, harness.Clock);
    journal->Close(journal->RecordSending(JobIdentity::Of(QStringLiteral("s.ini"), "s"), QStringLiteral("SATIŞ"),
                       QStringLiteral("CompleteSale"), "{}", 10.0, { QStringLiteral("UYARI 1") }),
        Journal::CloseReason::NothingSent);
    const auto listing = [&] {
        QStringList files;
        for (const QFileInfo& file : QDir(harness.Folder.Path()).entryInfoList(QDir::Files | QDir::Hidden))
            files.append(file.fileName() + u' ' + QString::number(file.size()) + u' '
                + file.lastModified().toString(Qt::ISODateWithMs));
        return files;
    };
    const auto history = [&] {
        QString printed;
        QTextStream out(&printed);
        const std::optional<int> code
            = RunCommandLine({ "orvento-connection", "--history", "2026-03-05" }, harness.Folder.Path(), out);
        out.flush();
        return code == 0 ? printed : QStringLiteral("exit %1").arg(code.value_or(-1));
    };

    // Running: the journal open beside its -wal file.
    QVERIFY(QFileInfo::exists(path + "-wal"));
    QStringList before = listing();
    QVERIFY2(history().contains(QStringLiteral(";s.ini;SATIŞ;")) && history().endsWith(QStringLiteral(";1;UYARI 1\r\n")),
        qPrintable(history()));
    QCOMPARE(listing(), before);

    // Stopped: the journal alone.
    journal.reset();
    QVERIFY(!QFileInfo::exists(path + "-wal"));
    before = listing();
    QVERIFY2(history().contains(QStringLiteral(";s.ini;SATIŞ;")) && history().endsWith(QStringLiteral(";1;UYARI 1\r\n")),
        qPrintable(history()));
    QCOMPARE(listing(), before);
    QVERIFY(!QFileInfo::exists(path + "-wal") && !QFileInfo::exists(path + "-shm"));
}

QTEST_MAIN(HistoryWindowTest)
#include "HistoryWindowTest.moc"
