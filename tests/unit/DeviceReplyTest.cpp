/*
 * Checks how a device reply's text becomes a tree of JSON values and how helpers read that tree.
 * DeviceReply::Parse accepts one JSON object with optional byte order mark and whitespace around
 * it. Anything else makes it throw an Error whose message quotes a cleaned, escaped, shortened
 * copy of the text, and ParseFailure turns that into a string. The parsed Root exposes members in
 * order, elements, kinds and number text as written. TryGetBool, TryGetText, ValueText and the
 * member casts read these, and ReplyHasError and WriteStandardErrorLines build on them, with
 * regional settings choosing the decimal separator.
 */
#include "device/DeviceReply.h"
#include "device/JsonStringBody.h"
#include "device/ReplyText.h"

#include "platform/Error.h"

#include "support/RecordingOperator.h"

#include "support/Printing.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace orvento;

namespace {

// English reads and writes a decimal point and Turkish a decimal comma, as the TryGetBool and
// ValueText cases show.
const RegionalSettings English = RegionalSettings::English();
const RegionalSettings Turkish = RegionalSettings::Turkish();

// The operator message of a reply that is not one JSON object, or empty text when it parses.
QString ParseFailure(const QString& text)
{
    try {
        DeviceReply::Parse(text);
        return {};
    } catch (const Error& e) {
        return e.Message();
    }
}

TEST(DeviceReplyTest, AcceptsOneObjectWithBomAndWhitespaceAround)
{
    const QString nul(QChar(u'\0'));
    struct Case {
        QString text;
        const char* member; // read with TryGetText
        QString value;
    };
    const Case cases[] = {
        { "{}", "a", "" },
        { QString(QChar(0xFEFF)) + " \t\r\n{\"a\":\"x\"} \t\r\n", "a", "x" },
        { R"({"a":1,"a":2})", "a", "1" },
        { R"({"A":1,"a":2})", "a", "2" },
        { R"({"a":12.50})", "a", "12.50" },
        { R"({"a":-0})", "a", "-0" },
        { R"({"a":1E+3})", "a", "1E+3" },
        { R"({"a":1e400})", "a", "1e400" },
        { R"({"a":"\u00c7a\u011f\ud83e\uddfe"})", "a", "Çağ🧾" },
        { R"({"a":"q\"b\\s\/n\n"})", "a", "q\"b\\s/n\n" },
        // A number-like text inside a string is the string's, also after an escaped quotation mark.
        { R"({"Message":"Kasa \"1\" meşgul","ErrorCode":17})", "Message", "Kasa \"1\" meşgul" },
        { R"({"Message":"Kasa \"1\" meşgul","ErrorCode":17})", "ErrorCode", "17" },
        { R"({"a":"x\u0000y"})", "a", "x" + nul + "y" },
        { R"({"\u0048asError":true})", "HasError", "true" },
        { R"({"a":{"b":[1,{"c":null}]},"z":"last"})", "z", "last" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const DeviceReply reply = DeviceReply::Parse(c.text);
        QString text;
        // When the member is missing, as in {}, text stays empty.
        TryGetText(reply.Root(), QString::fromLatin1(c.member), text);
        EXPECT_EQ(text, c.value);
    }
}

TEST(DeviceReplyTest, RejectsAnythingButOneObject)
{
    // The refusal quotes the text as a JSON string body. Whitespace, control and format characters
    // become spaces, runs of them collapse to one, and the ends are trimmed. At most 60 characters
    // are kept, followed by "...", and an emoji counts as one. For example, 61 ş letters give 60
    // of them and "...", while 59 x and two emoji give 59 x, one emoji and "...".
    const QString notObject = "The device's reply is not a JSON object: \"%1\"";
    const QString empty = "The device's reply is empty; a JSON object was expected.";
    const QString nul(QChar(u'\0'));
    const QString bom(QChar(0xFEFF));
    const QString page = "<html>\r\n<head><title>404 Not Found</title></head>\r\n<body>\r\n<center><h1>404 Not "
                         "Found</h1></center>\r\n</body>\r\n</html>\r\n";
    struct Case {
        QString text;
        QString message;
    };
    // Apart from one leading byte order mark, only space, tab, CR and LF may surround the object;
    // a form feed, a no-break space, a second mark or a trailing NUL refuse it. The grammar is
    // strict: leading zeros, a bare trailing dot, single quotes, capitalised literals, trailing
    // commas, lone surrogates and raw tabs or NULs in strings are all refused.
    const Case cases[] = {
        { "", empty },
        { " \r\n\t", empty },
        { "Not Found", notObject.arg("Not Found") },
        { "[]", notObject.arg("[]") },
        { "17", notObject.arg("17") },
        { "null", notObject.arg("null") },
        { R"("{}")", notObject.arg(R"(\"{}\")") },
        { R"({"a":1} x)", notObject.arg(R"({\"a\":1} x)") },
        { "{}{}", notObject.arg("{}{}") },
        { "{},", notObject.arg("{},") },
        { R"({"a":1,})", notObject.arg(R"({\"a\":1,})") },
        { "{'a':1}", notObject.arg("{'a':1}") },
        { R"({"a":True})", notObject.arg(R"({\"a\":True})") },
        { R"({"a":01})", notObject.arg(R"({\"a\":01})") },
        { R"({"a":1.})", notObject.arg(R"({\"a\":1.})") },
        { R"({"a":"\x"})", notObject.arg(R"({\"a\":\"\\x\"})") },
        { R"({"a":"\ud800"})", notObject.arg(R"({\"a\":\"\\ud800\"})") },
        { R"({"a":"\udc00"})", notObject.arg(R"({\"a\":\"\\udc00\"})") },
        { R"({"\udfff":1})", notObject.arg(R"({\"\\udfff\":1})") },
        { "{\"a\":\"tab\tinside\"}", notObject.arg("{\\\"a\\\":\\\"tab inside\\\"}") },
        { "{}" + nul, notObject.arg("{}") },
        { "{\"a\":\"x" + nul + "y\"}", notObject.arg(R"({\"a\":\"x y\"})") },
        { bom + bom + "{}", notObject.arg("{}") },
        { " " + bom + "{}", notObject.arg("{}") },
        { "\f{}", notObject.arg("{}") },
        { QString(QChar(0xA0)) + "{}", notObject.arg("{}") },
        { "{\"a\":", notObject.arg(R"({\"a\":)") },
        { page, notObject.arg(R"(<html> <head><title>404 Not Found</title></head> <body> <cen...)") },
        { QString(61, u'ş'), notObject.arg(QString(60, u'ş') + "...") },
        { QString(60, u'ş'), notObject.arg(QString(60, u'ş')) },
        { QString(59, u'x') + "🧾🧾", notObject.arg(QString(59, u'x') + "🧾...") },
        { "Error \u202e\x1b[31m", notObject.arg("Error [31m") },
        { "\x01\x02", notObject.arg("") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseFailure(c.text), c.message) << c.text.toStdString();
}

// From the bytes on the wire: one byte order mark is skipped, wherever the charset comes from;
// a second one makes the reply no JSON object.
TEST(DeviceReplyTest, OneByteOrderMarkOfTheRepliedBytesIsSkipped)
{
    // These are UTF-8 bytes decoded with DecodeReplyText. One mark is skipped with or without a
    // charset, and even with no content type. A second mark, or a mark after the object, refuses
    // the reply.
    const QByteArray bom = "\xEF\xBB\xBF";
    const struct {
        QByteArray Bytes;
        const char* ContentType;
        bool Parses;
    } cases[] = {
        { bom + "{}", "application/json", true },
        { bom + "{}", "application/json; charset=utf-8", true },
        { bom + bom + "{}", "application/json", false },
        { bom + bom + "{}", "application/json; charset=utf-8", false },
        { bom + bom + "{}", "", false },
        { "{}" + bom, "application/json", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseFailure(DecodeReplyText(c.Bytes, c.ContentType)).isEmpty(), c.Parses)
            << c.Bytes.toStdString() << " " << c.ContentType;
}

TEST(DeviceReplyTest, KeepsMemberOrderDuplicatesAndKinds)
{
    const DeviceReply reply = DeviceReply::Parse(R"({"b":null,"a":[true,false,"s",2.0,{},[]],"b":{"x":1},"c":"t"})");
    const JsonValue& root = reply.Root();
    // Members come back in written order, with the duplicate b kept.
    QStringList names;
    for (const JsonValue& member : root.Members())
        names << member.Name();
    EXPECT_EQ(names, (QStringList { "b", "a", "b", "c" }));
    // An object has no elements, and an array has no members.
    EXPECT_TRUE(root.Elements().empty());
    ASSERT_NE(root.Find(u"b"), nullptr);
    EXPECT_EQ(root.Find(u"b")->GetKind(), JsonValue::Kind::Null) << "the first of two members is found";
    EXPECT_EQ(root.Find(u"B"), nullptr);

    using K = JsonValue::Kind;
    const std::vector<K> kinds { K::True, K::False, K::String, K::Number, K::Object, K::Array };
    const JsonValue& list = *root.Find(u"a");
    ASSERT_EQ(list.Elements().size(), kinds.size());
    EXPECT_TRUE(list.Members().empty());
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(list.Elements()[i].GetKind(), kinds[i]) << i;
        // Array elements carry no name.
        EXPECT_TRUE(list.Elements()[i].Name().isEmpty()) << i;
    }
    // The number keeps its written text, 2.0, rather than being reformatted.
    EXPECT_EQ(list.Elements()[3].Text(), "2.0");
}

// A reply nesting `levels` objects and arrays, the reply object itself the first: arrays and
// objects alternate down to a 1 at the bottom, and a member "z" follows at the top.
QString Nested(int levels)
{
    // For example, Nested(3) gives {"a":[{"c":1}],"z":true}: level 2 is an array, and level 3 is
    // an object reached through member c.
    QString open = "{\"a\":";
    QString close = ",\"z\":true}";
    for (int level = 2; level <= levels; ++level) {
        const bool array = level % 2 == 0;
        open += array ? "[" : "{\"c\":";
        close.prepend(array ? "]" : "}");
    }
    return open + "1" + close;
}

TEST(DeviceReplyTest, NestingIsReadUpToTheLimitAndRefusedBeyond)
{
    // 512 levels are accepted, counting the reply object as level 1.
    ASSERT_EQ(DeviceReply::MaxDepth, 512u);
    DeviceReply reply = DeviceReply::Parse(Nested(512));
    const JsonValue* inner = reply.Root().Find(u"a");
    // The walk goes down by the first element on even levels and by member c on odd ones. Reaching
    // the number 1 shows that no level was dropped.
    for (int level = 2; level <= 512 && inner; ++level)
        inner = level % 2 == 0 ? (inner->Elements().empty() ? nullptr : &inner->Elements().front()) : inner->Find(u"c");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetKind(), JsonValue::Kind::Number);
    EXPECT_EQ(inner->Text(), "1");
    QString z;
    // z comes after the deepest value, so reading it shows the parser came back out of all 512
    // levels intact.
    EXPECT_TRUE(TryGetText(reply.Root(), u"z", z));
    EXPECT_EQ(z, "true");

    const QString tooDeep = Nested(513);
    // The text is longer than 60 characters, so the message holds its first 60, escaped by
    // JsonStringBody, and then "...".
    EXPECT_EQ(ParseFailure(tooDeep),
        QString("The device's reply is not a JSON object: \"%1...\"").arg(JsonStringBody(tooDeep.left(60))));
    // Refused where the limit is passed, before the rest is read.
    EXPECT_FALSE(ParseFailure("{\"a\":" + QString(1000000, u'[')).isEmpty());

    // Moving one deep reply over another frees the old tree.
    reply = DeviceReply::Parse(Nested(511));
    EXPECT_TRUE(TryGetText(reply.Root(), u"z", z));
}

TEST(DeviceReplyTest, TryGetBool)
{
    struct Case {
        const char* json; // the value of HasError; nullptr for no member
        const RegionalSettings& regional;
        bool converts;
        bool value;
    };
    // Strings convert when they read true or false in any letter case with no blanks, or when they
    // hold a number in the regional format. Such a number may have blanks around it, a sign, an
    // exponent, and the regional separator at either end. Any nonzero number is true. Thousands
    // separators, other digit scripts, null, objects, arrays and a missing member do not convert.
    // Under Turkish even the JSON number 0.0 fails, so numbers are read in regional form.
    const Case cases[] = {
        { "true", English, true, true },
        { "false", English, true, false },
        { R"("true")", English, true, true },
        { R"("tRuE")", English, true, true },
        { R"("FALSE")", English, true, false },
        { R"(" True")", English, false, false },
        { R"("Truee")", English, false, false },
        { R"("yes")", English, false, false },
        { R"("")", English, false, false },
        { "1", English, true, true },
        { "0", English, true, false },
        { "-2", English, true, true },
        { "0.0", English, true, false },
        { "0.5", English, true, true },
        { "1e3", English, true, true },
        { "0E-7", English, true, false },
        { "1e400", English, true, true }, // too large for a double is still not zero
        { "-0E99999", English, true, false },
        { R"("1,5E400")", Turkish, true, true },
        { "0.0", Turkish, false, false },
        { R"("0,0")", Turkish, true, false },
        { R"("0,5")", Turkish, true, true },
        { R"(",5")", Turkish, true, true },
        { R"("5,")", Turkish, true, true },
        { R"("0,5")", English, false, false },
        { R"("1.000")", Turkish, false, false },
        { R"("1,000")", English, false, false },
        { R"("+0")", English, true, false },
        { R"(" 1 ")", English, true, true },
        { R"("1x")", English, false, false },
        { R"(",")", Turkish, false, false },
        { R"("1e")", English, false, false },
        { R"("e1")", English, false, false },
        { R"("\u0661")", English, false, false },
        { "null", English, false, false },
        { "{}", English, false, false },
        { "[true]", English, false, false },
        { nullptr, English, false, false },
    };
    for (const auto& c : cases) {
        const QString json = c.json ? QString("{\"HasError\":%1,\"Other\":true}").arg(c.json) : "{\"Other\":true}";
        const DeviceReply reply = DeviceReply::Parse(json);
        for (const bool initial : { false, true }) {
            bool value = initial;
            EXPECT_EQ(TryGetBool(reply.Root(), u"HasError", value, c.regional), c.converts) << json.toStdString();
            // A failed conversion leaves value as it was, which is checked from both starting
            // values.
            EXPECT_EQ(value, c.converts ? c.value : initial) << json.toStdString() << " starting " << initial;
        }
    }
}

TEST(DeviceReplyTest, TryGetText)
{
    struct Case {
        const char* json; // the value of Message; nullptr for no member
        bool found;
        QString text;
    };
    // Strings are decoded, numbers keep their written text, and true and false become words. Null
    // is found with empty text. An object, an array, or a name in another letter case is not
    // found.
    const Case cases[] = {
        { R"("x")", true, "x" },
        { R"("")", true, "" },
        { R"("Kart okunamad\u0131")", true, "Kart okunamadı" },
        { "17", true, "17" },
        { "12.50", true, "12.50" },
        { "1e3", true, "1e3" },
        { "-1E-2", true, "-1E-2" },
        { "true", true, "true" },
        { "false", true, "false" },
        { "null", true, "" },
        { "{\"Message\":\"inner\"}", false, "" },
        { "[\"x\"]", false, "" },
        { nullptr, false, "" },
    };
    for (const auto& c : cases) {
        const QString json = c.json ? QString("{\"Message\":%1}").arg(c.json) : "{\"message\":\"x\"}";
        const DeviceReply reply = DeviceReply::Parse(json);
        // Starting from other text shows the output is emptied even when nothing is found.
        QString text = "left over";
        EXPECT_EQ(TryGetText(reply.Root(), u"Message", text), c.found) << json.toStdString();
        EXPECT_EQ(text, c.text) << json.toStdString();
    }
}

TEST(DeviceReplyTest, ValueText)
{
    struct Case {
        const char* json;
        QString english;
        QString turkish;
    };
    // Integers keep their digits, even all 30 here. A number with a fraction or an exponent goes
    // through a double and is written with at most 15 significant digits, rounding a half up, in
    // the regional separator. E notation appears from 1E15 up and for 1.5E-7, but not for 0.0001.
    // Values outside a double's range, such as 1e400 or 1e-400, keep their JSON text. Strings stay
    // as they are, even "1.5" under Turkish.
    const Case cases[] = {
        { R"("NAKİT")", "NAKİT", "NAKİT" },
        { R"("1.5")", "1.5", "1.5" },
        { "1", "1", "1" },
        { "-17", "-17", "-17" },
        { "007", "", "" }, // not JSON: the whole reply is refused (checked below)
        { "123456789012345678901234567890", "123456789012345678901234567890", "123456789012345678901234567890" },
        { "2.50", "2.5", "2,5" },
        { "1e3", "1000", "1000" },
        { "1E+3", "1000", "1000" },
        { "-0.125", "-0.125", "-0,125" },
        { "1.23456789012345678", "1.23456789012346", "1,23456789012346" },
        { "123456789012345.6", "123456789012346", "123456789012346" },
        { "100000000000000.5", "100000000000001", "100000000000001" }, // a true half goes up
        { "0.00009999999999999995", "0.0001", "0,0001" },
        { "1e15", "1E15", "1E15" },
        { "1.5e-7", "1.5E-7", "1,5E-7" },
        { "0.0001", "0.0001", "0,0001" },
        { "1e400", "1e400", "1e400" },
        { "-1.5E+999", "-1.5E+999", "-1.5E+999" },
        { "1e-400", "1e-400", "1e-400" },
        { "true", "true", "true" },
        { "false", "false", "false" },
        { "null", "null", "null" },
        { "{\"a\":1}", "", "" },
        { "[1]", "", "" },
    };
    for (const auto& c : cases) {
        const QString json = QString("{\"Id\":%1}").arg(c.json);
        if (QString(c.json) == "007") {
            EXPECT_FALSE(ParseFailure(json).isEmpty());
            continue;
        }
        const DeviceReply reply = DeviceReply::Parse(json);
        EXPECT_EQ(ValueText(reply.Root().Find(u"Id"), English), c.english) << c.json;
        EXPECT_EQ(ValueText(reply.Root().Find(u"Id"), Turkish), c.turkish) << c.json;
    }
    // A missing member gives empty text.
    EXPECT_EQ(ValueText(nullptr, English), "");
}

TEST(DeviceReplyTest, MembersOfTheWrongKindAreInvalidTypecasts)
{
    // Obj, Arr, Null, Text and Num give one member of each kind. The null element in
    // FinancialDocuments is used for AsObject.
    const DeviceReply reply = DeviceReply::Parse(R"({"Data":{"FinancialDocuments":[{"InvoiceNo":"F1"},null]},)"
                                                 R"("Obj":{},"Arr":[],"Null":null,"Text":"{}","Num":1})");
    const JsonValue& root = reply.Root();

    // A present member of the right kind is returned, and a missing one gives nullptr.
    const JsonValue* data = ObjectMember(root, u"Data");
    ASSERT_NE(data, nullptr);
    const JsonValue* documents = ArrayMember(*data, u"FinancialDocuments");
    ASSERT_NE(documents, nullptr);
    QString invoice;
    EXPECT_TRUE(TryGetText(AsObject(documents->Elements()[0]), u"InvoiceNo", invoice));
    EXPECT_EQ(invoice, "F1");
    EXPECT_EQ(ObjectMember(root, u"Missing"), nullptr);
    EXPECT_EQ(ArrayMember(root, u"Missing"), nullptr);

    auto typecastError = [](auto&& read) {
        try {
            read();
        } catch (const Error& e) {
            return e.Message();
        }
        return QString("no error");
    };
    // A null member, or a string holding {}, counts as the wrong kind and throws rather than
    // reading as missing.
    for (const char16_t* name : { u"Arr", u"Null", u"Text", u"Num" })
        EXPECT_EQ(typecastError([&] { ObjectMember(root, name); }), "Invalid class typecast");
    for (const char16_t* name : { u"Obj", u"Null", u"Text", u"Num" })
        EXPECT_EQ(typecastError([&] { ArrayMember(root, name); }), "Invalid class typecast");
    EXPECT_EQ(typecastError([&] { AsObject(documents->Elements()[1]); }), "Invalid class typecast");
    EXPECT_EQ(typecastError([&] { AsObject(*root.Find(u"Arr")); }), "Invalid class typecast");
}

TEST(DeviceReplyTest, HasErrorAndTheStandardErrorLines)
{
    struct Case {
        QString reply;
        bool hasError;
        QString errorLine;
    };
    // ReplyHasError uses TryGetBool, so only a converting first HasError counts. The error line is
    // written whatever the flag, with ErrorCode and Message read as text. A string or number fills
    // its part, while null, an array or an object leaves it empty.
    const Case cases[] = {
        { R"({"HasError":true,"ErrorCode":17,"Message":"x"})", true, "HATA KODU :17 = x" },
        { R"({"HasError":"true","ErrorCode":"E12","Message":"Kart okunamadı"})", true,
            "HATA KODU :E12 = Kart okunamadı" },
        { R"({"HasError":1})", true, "HATA KODU : = " },
        { R"({"HasError":null})", false, "HATA KODU : = " },
        { R"({"HasError":"yes"})", false, "HATA KODU : = " },
        { R"({"ErrorCode":5})", false, "HATA KODU :5 = " },
        { R"({"HasError":false,"ErrorCode":null})", false, "HATA KODU : = " },
        { R"({"HasError":false,"HasError":true})", false, "HATA KODU : = " },
        { R"({"HasError":true,"ErrorCode":[1],"Message":{"x":1}})", true, "HATA KODU : = " },
    };
    for (const auto& c : cases) {
        const DeviceReply reply = DeviceReply::Parse(c.reply);
        EXPECT_EQ(ReplyHasError(reply.Root(), English), c.hasError) << c.reply.toStdString();
        test::RecordingOperator op;
        WriteStandardErrorLines(op, reply.Root());
        EXPECT_EQ(op.LogLines, (QStringList { "----------------Hata Alındı ----------------", "", c.errorLine, "" }))
            << c.reply.toStdString();
        EXPECT_EQ(op.PendingEventRuns, 2);
    }
}

} // namespace
