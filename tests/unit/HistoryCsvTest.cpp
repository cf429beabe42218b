// The history as CSV is opened in a spreadsheet: texts from outside (device messages, file names,
// invoice numbers) must not run there as formulas, and each job stays one row.

#include "inbox/JobHistory.h"

#include <gtest/gtest.h>

namespace orvento {
namespace {

TEST(HistoryCsvTest, TextCellsNeverRunAsFormulasAndNumbersStayNumbers)
{
    HistoryJob job;
    job.Time = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
    job.FileName = QStringLiteral("=1+2.ini");
    job.Type = QStringLiteral("+SATIŞ");
    job.Filed.Amount = -12.5;
    job.Result = HistoryJob::Outcome::Refused;
    job.Folder = QStringLiteral("\tred");
    job.Filed.Result = QStringLiteral("-5");
    job.Filed.ErrorSource = QStringLiteral("@SUM(A1)");
    job.Filed.ErrorCode = QStringLiteral("\rE1");
    job.Filed.ErrorMessage = QStringLiteral("=HYPERLINK(\"http://x\";\"a\x07\x1B\")\r\nok\ttab");
    job.Attempts = 2;
    job.Warnings = { QStringLiteral("-a"), QStringLiteral("b\nc") };
    HistoryJob plain;
    plain.Time = job.Time;
    plain.FileName = QStringLiteral("a=b-c.ini");
    plain.Type = QStringLiteral("SATIŞ");

    EXPECT_EQ(HistoryCsv({ job, plain }, RegionalSettings::Turkish()),
        "\xEF\xBB\xBF"
        "Tarih;Saat;Dosya;Tip;Tutar;Sonuç;Klasör;Fatura/Z No;Hata Kaynağı;Hata Kodu;Hata Mesajı;Deneme;Uyarılar\r\n"
        "05.03.2026;10:00:00;'=1+2.ini;'+SATIŞ;-12,50;red;'\tred;'-5;'@SUM(A1);' E1;"
        "\"'=HYPERLINK(\"\"http://x\"\";\"\"a  \"\")  ok\ttab\";2;'-a | b c\r\n"
        "05.03.2026;10:00:00;a=b-c.ini;SATIŞ;;bekliyor;;;;;;0;\r\n");
}

} // namespace
} // namespace orvento
