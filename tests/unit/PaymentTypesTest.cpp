// The payment types refresh against a scripted device: what odeme.ini holds afterwards, byte for
// byte (in the encoding the system's INI routines keep it in), what the log says, and the job
// file's Onay.

#include "operations/PaymentTypes.h"

#include "device/DeviceLink.h"
#include "device/DeviceReply.h"
#include "jobs/JobFile.h"

#include "support/LinkHarness.h"
#include "support/SharedIniBytes.h"
#include "support/SyncCounter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

using namespace orvento;
using namespace orvento::test;

namespace {

// Builds the transaction-handle JSON posted to the device, with only the sequence number varying.
// A linked harness's first request logs BodyOf(2); the pairing test expects BodyOf(3) for the
// request that follows a pairing request.
QString BodyOf(int sequence)
{
    return QStringLiteral(R"({ "TransactionHandle": {   "SerialNumber": "AT0000124707",   )"
                          R"("TransactionDate": "2026-03-05T14:07:09.042",   "TransactionSequence": %1,   )"
                          R"("Fingerprint": "KORVEN" }})")
        .arg(sequence);
}
// The body logged when the link is already paired, so that the mediators request is the first one
// sent.
const QString Body = BodyOf(2);

// The log lines every refresh writes before sending: blank, heading, blank, body, blank. Every
// expected log starts with these.
const QStringList RequestLines
    = { QString(), QStringLiteral("---------------- 05.03.2026 14:07:09 İstek Gönderiliyor ----------------"),
          QString(), Body, QString() };

// Logged after a reply is taken. This includes replies that write no entry, such as no Data or an
// empty list, but not replies that end in a throw.
const QStringList Received = { QStringLiteral("---Ödeme Tipleri Alındı----"), QString() };

// The job file as the test writes it. Any case that throws expects it back byte for byte.
const QByteArray Job = "[YazarKasa]\r\nTip=ODETIP\r\n[Fis]\r\nOnay=0\r\n";
QByteArray JobWithOnay(int onay)
{
    // The job file as the refresh rewrites it: a UTF-8 byte order mark, a blank line after each
    // section, and the new Onay.
    return "\xEF\xBB\xBF[YazarKasa]\r\nTip=ODETIP\r\n\r\n[Fis]\r\nOnay=" + QByteArray::number(onay) + "\r\n\r\n";
}

// A successful reply with five mediators. FiveEntries is what it writes.
const char* const FiveMediators
    = R"({"HasError":false,"ErrorCode":0,"Message":"","Data":{"PaymentMediators":[)"
      R"({"Id":1,"Name":"NAKİT"},{"Id":2,"Name":"KREDİ KARTI"},{"Id":3,"Name":"YEMEK KARTI"},)"
      R"({"Id":4,"Name":"HAVALE/EFT"},{"Id":5,"Name":"AÇIK HESAP"}]}})";

// Each entry is keyed OdemeTipi_ plus its list index from 0, with the value "[ Id ]  => [ Name ]"
// and two blanks before the arrow.
const QByteArray FiveEntries = "[ODEMELER]\r\n"
                               "OdemeTipi_0=[ 1 ]  => [ NAKİT ]\r\n"
                               "OdemeTipi_1=[ 2 ]  => [ KREDİ KARTI ]\r\n"
                               "OdemeTipi_2=[ 3 ]  => [ YEMEK KARTI ]\r\n"
                               "OdemeTipi_3=[ 4 ]  => [ HAVALE/EFT ]\r\n"
                               "OdemeTipi_4=[ 5 ]  => [ AÇIK HESAP ]\r\n";

// The message expected when an element of the reply has the wrong kind.
const QString Typecast = QStringLiteral("Invalid class typecast");
// What ThrownMessage is compared with when nothing is meant to throw.
const QString NoError = QStringLiteral("<no error>");

TEST(PaymentTypesTest, RepliesAndWhatTheyLeaveInOdemeIni)
{
    // The log for a HasError reply. Its ErrorCode and Message also appear in the job's [Hata]
    // section.
    const QStringList deviceError = { QStringLiteral("----------------Hata Alındı ----------------"), QString(),
        QStringLiteral("HATA KODU :E1 = Cihaz meşgul"), QString() };
    const struct {
        const char* Name;
        QByteArray Before; // UTF-8; empty: no odeme.ini yet
        std::string Reply;
        QByteArray After; // UTF-8; empty: still none
        QString Thrown;
        QStringList Outcome; // the log after the request lines
        // 1 is success and 0 is the device's error. Only 0 makes RefreshPaymentTypes return true.
        int Onay; // -1: the job file is untouched
    } cases[] = {
        { "five mediators into a new file", {}, FiveMediators, FiveEntries, NoError, Received, 1 },
        { "three over five leave the last two of the earlier list",
            "; kept by the back office\r\n[ODEMELER]\r\nOdemeTipi_0=eski\r\nOdemeTipi_1=eski\r\nOdemeTipi_2=eski\r\n"
            "OdemeTipi_3=[ 4 ]  => [ eski 4 ]\r\nOdemeTipi_4=[ 5 ]  => [ eski 5 ]\r\n[Diger]\r\nx=1\r\n",
            R"({"Data":{"PaymentMediators":[{"Id":1,"Name":"NAKİT"},{"Id":2,"Name":"KART"},{"Id":9,"Name":"ÇEK"}]}})",
            "; kept by the back office\r\n[ODEMELER]\r\nOdemeTipi_0=[ 1 ]  => [ NAKİT ]\r\n"
            "OdemeTipi_1=[ 2 ]  => [ KART ]\r\nOdemeTipi_2=[ 9 ]  => [ ÇEK ]\r\n"
            "OdemeTipi_3=[ 4 ]  => [ eski 4 ]\r\nOdemeTipi_4=[ 5 ]  => [ eski 5 ]\r\n[Diger]\r\nx=1\r\n",
            NoError, Received, 1 },
        { "no Data", {}, R"({"HasError":false,"Message":"Tamam"})", {}, NoError, Received, 1 },
        { "Data without PaymentMediators", {}, R"({"Data":{"Mediators":[{"Id":1,"Name":"X"}]}})", {}, NoError, Received,
            1 },
        { "an empty list", {}, R"({"Data":{"PaymentMediators":[]}})", {}, NoError, Received, 1 },
        { "Id and Name as the text of a value; line breaks and NUL become blanks", {},
            R"({"Data":{"PaymentMediators":[{"Id":"K1","Name":null},{"Name":"İsimsiz"},{"Id":2.50,"Name":true},)"
            R"({"Id":1e3,"Name":{"a":1}},{"Id":"7\r\n[ODEMELER]\nOdemeTipi_0=x","Name":"A\u0000B\rC"},)"
            R"({"Name":"ilk","Name":"ikinci","Id":-4}]}})",
            "[ODEMELER]\r\nOdemeTipi_0=[ K1 ]  => [ null ]\r\nOdemeTipi_1=[  ]  => [ İsimsiz ]\r\n"
            "OdemeTipi_2=[ 2,5 ]  => [ true ]\r\nOdemeTipi_3=[ 1000 ]  => [  ]\r\n"
            "OdemeTipi_4=[ 7  [ODEMELER] OdemeTipi_0=x ]  => [ A B C ]\r\nOdemeTipi_5=[ -4 ]  => [ ilk ]\r\n",
            NoError, Received, 1 },
        { "an Id or a Name longer than 1024 characters is cut, and said once", {},
            R"({"Data":{"PaymentMediators":[{"Id":1,"Name":")" + std::string(1025, 'N') + R"("},{"Id":")"
                + std::string(3000, '7') + R"(","Name":")" + std::string(1024, 'M') + R"("}]}})",
            "[ODEMELER]\r\nOdemeTipi_0=[ 1 ]  => [ " + QByteArray(1024, 'N') + " ]\r\nOdemeTipi_1=[ "
                + QByteArray(1024, '7') + " ]  => [ " + QByteArray(1024, 'M') + " ]\r\n",
            NoError,
            QStringList { QStringLiteral(
                              "Cihazdan gelen metin 1024 karakterden uzun; kısaltılarak yazıldı: odeme.ini: Name, Id"),
                QString() }
                + Received,
            1 },
        { "a list element of the wrong kind ends it there, earlier entries kept", {},
            R"({"Data":{"PaymentMediators":[{"Id":1,"Name":"NAKİT"},"KART",{"Id":3,"Name":"ÇEK"}]}})",
            "[ODEMELER]\r\nOdemeTipi_0=[ 1 ]  => [ NAKİT ]\r\n", Typecast, {}, -1 },
        { "a null element", {}, R"({"Data":{"PaymentMediators":[null]}})", {}, Typecast, {}, -1 },
        { "Data null", {}, R"({"HasError":false,"Data":null})", {}, Typecast, {}, -1 },
        { "Data an array", {}, R"({"Data":[{"PaymentMediators":[]}]})", {}, Typecast, {}, -1 },
        { "PaymentMediators an object", {}, R"({"Data":{"PaymentMediators":{"Id":1,"Name":"X"}}})", {}, Typecast, {},
            -1 },
        { "a device error writes nothing", FiveEntries,
            R"({"HasError":true,"ErrorCode":"E1","Message":"Cihaz meşgul","Data":{"PaymentMediators":[{"Id":8,"Name":"X"}]}})",
            FiveEntries, NoError, deviceError, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh harness per case, so no file, log line or scripted reply carries over from the
        // previous case.
        LinkHarness h;
        h.UseScriptedDevice().ThenJson(c.Reply.c_str());
        // Marked as already paired, so the one scripted reply answers the mediators request rather
        // than a pairing request.
        h.Link.Baglandi = true;
        // SharedIniBytes turns the UTF-8 text into the encoding the INI routines keep. An empty
        // Before leaves no odeme.ini at all.
        if (!c.Before.isEmpty())
            h.Folder.Write("odeme.ini", SharedIniBytes(c.Before));
        JobFile job = JobFile::Open(h.Folder.Write("is.ini", Job));

        bool hasError = false;
        // hasError stays false when the call throws. That agrees with the Onay -1 cases, whose
        // expected value is c.Onay == 0.
        EXPECT_EQ(ThrownMessage([&] { hasError = RefreshPaymentTypes(h.Link, &job); }), c.Thrown);

        EXPECT_EQ(hasError, c.Onay == 0);
        // Checked apart from the read below, because a missing file and an empty one would
        // otherwise compare alike.
        EXPECT_EQ(QFile::exists(h.Folder.File("odeme.ini")), !c.After.isEmpty());
        EXPECT_EQ(h.Folder.Read("odeme.ini"), SharedIniBytes(c.After));
        EXPECT_EQ(h.Operator.LogLines, RequestLines + c.Outcome);
        // Onay 0 is the device's error, whose reason the job carries back.
        const QByteArray reason = c.Onay == 0 ? "[Hata]\r\nKaynak=Cihaz\r\nKod=E1\r\nMesaj=Cihaz meşgul\r\n\r\n" : "";
        // A throw leaves is.ini as written. Otherwise it is rewritten with Onay, plus the [Hata]
        // reason when the device reported an error.
        EXPECT_EQ(h.Folder.Read("is.ini"), c.Onay < 0 ? Job : JobWithOnay(c.Onay) + reason);
    }
}

// However long the list, odeme.ini is replaced once for a reply: written key by key, every type
// cost a rewrite of the whole file and two syncs. The types before an element of the wrong kind
// go in the same one replacement.
TEST(PaymentTypesTest, OneReplacementOfOdemeIniPerReply)
{
#ifndef __linux__
    // Elsewhere the system writes odeme.ini itself, so the syncs cannot be counted.
    GTEST_SKIP() << "the system's own INI routines write odeme.ini here; the replacements are counted on Linux";
#else
    // Builds a reply of count entries with Id i and Name "Tip i", then appends after inside the
    // array. For example, mediators(3, ",\"KART\"") ends with a string element after three
    // objects.
    const auto mediators = [](int count, const char* after) {
        std::string reply = R"({"Data":{"PaymentMediators":[)";
        for (int i = 1; i <= count; ++i)
            reply += (i > 1 ? R"(,{"Id":)" : R"({"Id":)") + std::to_string(i) + R"(,"Name":"Tip )" + std::to_string(i)
                + R"("})";
        return reply + after + "]}}";
    };
    const struct {
        const char* Name;
        std::string Reply;
        int Written; // entries in odeme.ini afterwards
        QString Thrown;
    } cases[] = {
        { "2,000 types", mediators(2000, ""), 2000, NoError },
        { "three types, then an element of the wrong kind", mediators(3, R"(,"KART",{"Id":9,"Name":"ÇEK"})"), 3,
            Typecast },
        { "an element of the wrong kind first", mediators(0, R"("KART")"), 0, Typecast },
        { "an empty list", mediators(0, ""), 0, NoError },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        LinkHarness h;
        // The reply is parsed here and WritePaymentTypes is called directly, so no device, pairing
        // or log is involved.
        const DeviceReply reply = DeviceReply::Parse(QString::fromStdString(c.Reply));
        // The canonical path in file-system encoding, so it can match the paths SyncedPaths
        // records byte for byte.
        const std::string folder = QFile::encodeName(QFileInfo(h.Folder.Path()).canonicalFilePath()).toStdString();

        // Only syncs made between Start and Stop are recorded. Stop returns them.
        SyncedPaths::Start();
        EXPECT_EQ(ThrownMessage([&] { WritePaymentTypes(h.Link, reply.Root()); }), c.Thrown);
        const std::vector<std::string> synced = SyncedPaths::Stop();

        // Each replacement syncs the folder once, after the new file has taken its name.
        EXPECT_EQ(std::count(synced.begin(), synced.end(), folder), c.Written > 0 ? 1 : 0);
        const QByteArray written = h.Folder.Read("odeme.ini");
        // Every entry line follows the CRLF ending the line before it, so this counts entries. A
        // file never written reads as empty and counts 0.
        EXPECT_EQ(written.count("\r\nOdemeTipi_"), c.Written);
        if (c.Written > 0) {
            const QByteArray last = QByteArray::number(c.Written);
            // The last entry is Id count at index count - 1 and closes the file. This shows the
            // entries went in order and nothing was cut or appended.
            EXPECT_TRUE(written.endsWith(
                "OdemeTipi_" + QByteArray::number(c.Written - 1) + "=[ " + last + " ]  => [ Tip " + last + " ]\r\n"));
        }
    }
#endif
}

// Starts unpaired, so the refresh must pair first. With a null job file it only returns whether
// the device reported an error.
TEST(PaymentTypesTest, PairsFirstAndPostsTheBareHandle)
{
    LinkHarness h;
    h.UseScriptedDevice().ThenJson(R"({"HasError":false})").ThenJson(FiveMediators);

    // The second reply has no error, so the refresh returns false.
    EXPECT_FALSE(RefreshPaymentTypes(h.Link, nullptr));

    EXPECT_TRUE(h.Link.Baglandi);
    ASSERT_EQ(h.Device.Requests.size(), 2u);
    // Pairing goes to its own endpoint before the mediators request.
    EXPECT_EQ(h.Device.Requests[0].Url, "http://127.0.0.1:4568/Pairing");
    EXPECT_EQ(h.Device.Requests[1].Url, "http://127.0.0.1:4568/PaymentMediators");
    // The mediators request carries only the handle, one sequence number past the pairing
    // request's.
    EXPECT_EQ(h.Device.Requests[1].Body, BodyOf(3).toStdString());
    EXPECT_EQ(h.Folder.Read("odeme.ini"), SharedIniBytes(FiveEntries));
    // Pairing adds log lines of its own, so only the last two are checked.
    EXPECT_EQ(h.Operator.LogLines.mid(h.Operator.LogLines.size() - 2), Received);
}

TEST(PaymentTypesTest, AnOdemeIniThatCannotBeWrittenEndsTheRefresh)
{
    LinkHarness h;
    h.UseScriptedDevice().ThenJson(FiveMediators);
    h.Link.Baglandi = true;
    // A directory named odeme.ini makes the replacement fail.
    ASSERT_TRUE(QDir(h.Folder.Path()).mkdir("odeme.ini"));
    JobFile job = JobFile::Open(h.Folder.Write("is.ini", Job));

    // The message names the file with the platform's own separators.
    EXPECT_EQ(ThrownMessage([&] { RefreshPaymentTypes(h.Link, &job); }),
        QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(h.Folder.File("odeme.ini")));

    // Nothing after the request lines is logged, and the job file is left as written: the failure
    // ends the refresh before either.
    EXPECT_EQ(h.Operator.LogLines, RequestLines);
    EXPECT_EQ(h.Folder.Read("is.ini"), Job);
}

} // namespace
