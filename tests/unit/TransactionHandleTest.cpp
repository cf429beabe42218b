/*
 * Checks that BuildTransactionHandle writes the TransactionHandle object from the DeviceLink's
 * serial number, the clock's current time and the link's sequence counter. Each call moves the
 * counter on by one. Passing true ends the fragment with a comma, and the outer object is left
 * open. JsonStringBody is tested for the JSON string escaping the serial number needs.
 */
#include "device/TransactionHandle.h"
#include "device/JsonStringBody.h"

#include "app/SettingsStore.h"
#include "device/DeviceLink.h"
#include "platform/Clock.h"

#include "support/Printing.h"
#include "support/RecordingOperator.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

using namespace orvento;

namespace {

class TransactionHandleTest : public ::testing::Test {
protected:
    test::TempFolder m_dir;
    SettingsStore m_settings { m_dir.File("Ayar.ini") };
    test::RecordingOperator m_operator;
    FixedClock m_clock { QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 42)) };
    // DeviceLink is built from the members above it, so it must stay declared after them; C++
    // initialises members in declaration order.
    DeviceLink m_link { m_settings, m_operator, m_clock, m_dir.Path() };

    void SetUp() override { m_link.SetFieldsQuietly({ "AT0000124707", "4567", "127.0.0.1" }); }
};

TEST_F(TransactionHandleTest, FirstRequestAfterStartByteForByte)
{
    // The clock's 42 milliseconds are written as ".042". The first request after start carries
    // sequence 2.
    EXPECT_EQ(BuildTransactionHandle(m_link, false),
        R"({ "TransactionHandle": {   "SerialNumber": "AT0000124707",   "TransactionDate": "2026-03-05T14:07:09.042",)"
        R"(   "TransactionSequence": 2,   "Fingerprint": "KORVEN" })");
    EXPECT_EQ(m_link.SequenceCounter, 2);
}

TEST_F(TransactionHandleTest, EveryRequestTakesTheNextNumberAndTheCurrentTime)
{
    // A three-digit year and 6 ms must still come out as "0987" and ".006".
    m_clock.Set(QDateTime(QDate(987, 1, 2), QTime(3, 4, 5, 6)));
    // With this Regional setting the date and number text are expected unchanged.
    m_link.Regional = { u'.', u',', u'.' };
    const QString first = BuildTransactionHandle(m_link, true);
    const QString second = BuildTransactionHandle(m_link, false);
    const QString third = BuildTransactionHandle(m_link, true);

    EXPECT_TRUE(first.contains(R"("TransactionDate": "0987-01-02T03:04:05.006",)")) << first.toStdString();
    EXPECT_TRUE(first.endsWith(R"("TransactionSequence": 2,   "Fingerprint": "KORVEN" },)")) << first.toStdString();
    EXPECT_TRUE(second.endsWith(R"("TransactionSequence": 3,   "Fingerprint": "KORVEN" })")) << second.toStdString();
    EXPECT_TRUE(third.endsWith(R"("TransactionSequence": 4,   "Fingerprint": "KORVEN" },)")) << third.toStdString();

    // The counter is a double; one more than this value is 9007199254740991, which must be written
    // as a whole number with no exponent.
    m_link.SequenceCounter = 9007199254740990.0;
    EXPECT_TRUE(BuildTransactionHandle(m_link, false).contains(R"("TransactionSequence": 9007199254740991,)"));
}

TEST_F(TransactionHandleTest, SerialNumberIsEscapedAndTheBodyStaysValidJson)
{
    const QString serials[] = {
        R"(AT"12)",
        R"(C:\kasa)",
        QString("tab\there\r\nnew") + QChar(u'\0') + QChar(0x1f),
        "Çağrı 🧾",
        "",
    };
    for (const QString& serial : serials) {
        m_link.SetFieldsQuietly({ serial, "4567", "127.0.0.1" });
        // The appended "}" closes the outer object the fragment leaves open, so rapidjson can
        // parse it.
        const QByteArray body = (BuildTransactionHandle(m_link, false) + "}").toUtf8();
        rapidjson::Document doc;
        doc.Parse(body.constData(), body.size());
        ASSERT_FALSE(doc.HasParseError()) << body.constData();
        const rapidjson::Value& sent = doc["TransactionHandle"]["SerialNumber"];
        EXPECT_EQ(QString::fromUtf8(sent.GetString(), sent.GetStringLength()), serial) << body.constData();
    }
}

TEST(JsonStringBodyTest, EscapesWhatJsonRequires)
{
    const struct {
        QString text, body;
    } cases[] = {
        { R"(a"b\c/d)", R"(a\"b\\c/d)" },
        { R"(C:\yol)", R"(C:\\yol)" },
        { QString("\n\t\x01") + QChar(u'\0'), R"(\n\t\u0001\u0000)" },
        // The last control character alone: nothing else in the text asks for escaping.
        { QString(QChar(0x1F)), R"(\u001F)" },
        { "İstanbul", "İstanbul" },
        // A lone half of a surrogate pair cannot be sent as UTF-8: it goes as "?". A whole pair is kept.
        { QString(QChar(0xD83D)) + "x", "?x" },
        { "\U0001F642\"", "\U0001F642\\\"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonStringBody(c.text), c.body) << qPrintable(c.text);
}

} // namespace
