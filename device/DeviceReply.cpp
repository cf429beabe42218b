/*
 * Parses the device's reply into a JSON root that must be an object, and reads its members
 * tolerantly. Booleans come from true/false, numbers or strings; text comes from scalars; other
 * numbers are written with the user's decimal separator. A member that must be an object or an
 * array throws a typecast Error when it is present with another kind. An unreadable reply throws
 * an UnreadableReply Error quoting a short excerpt, and the error-line helpers write the reply's
 * ErrorCode and Message to the operator log.
 */
#include "device/DeviceReply.h"

#include "app/ActivityLog.h"
#include "device/JsonReader.h"
#include "device/JsonStringBody.h"
#include "platform/Error.h"
#include "platform/Numbers.h"

#include <QByteArray>
#include <QList>

#include <cmath>
#include <optional>

namespace orvento {

namespace {

// Counts printed code points, including the single spaces between runs, not UTF-16 units.
constexpr qsizetype ExcerptLength = 60;

// A short one-line excerpt of what came back, safe to show in the error box and the log.
QString Excerpt(const QString& text)
{
    QString out;
    bool blank = false;
    qsizetype printed = 0;
    const QList<uint> codePoints = text.toUcs4();
    for (uint c : codePoints) {
        // Any run of non-printable or whitespace code points becomes one space, and leading runs
        // give none, so "\n  ab\t\tc" gives "ab c".
        if (!QChar::isPrint(char32_t(c)) || QChar::isSpace(char32_t(c))) {
            blank = true;
            continue;
        }
        // The check comes before appending, so exactly 60 printable code points come back without
        // "...". Only a 61st adds it.
        if (printed == ExcerptLength)
            return out + QStringLiteral("...");
        // The joining space counts toward the limit. If it is the 60th, the excerpt ends in "
        // ...".
        if (blank && !out.isEmpty()) {
            out += u' ';
            ++printed;
            if (printed == ExcerptLength)
                return out + QStringLiteral("...");
        }
        blank = false;
        const char32_t cp = c;
        out += QString::fromUcs4(&cp, 1);
        ++printed;
    }
    return out;
}

[[noreturn]] void ThrowNotAnObject(const QString& text)
{
    // Whitespace-only text gets its own message instead of an empty quoted excerpt.
    if (QStringView(text).trimmed().isEmpty())
        throw Error(QStringLiteral("The device's reply is empty; a JSON object was expected."), Error::Kind::UnreadableReply);
    throw Error(QStringLiteral("The device's reply is not a JSON object: \"%1\"").arg(JsonStringBody(Excerpt(text))),
        Error::Kind::UnreadableReply);
}

bool IsIntegerLiteral(const QString& literal)
{
    for (QChar c : literal) {
        // Only digits and minus signs pass, so "-12" keeps its text while "1.5" or "1e3" go
        // through DoubleText.
        if (c != u'-' && (c < u'0' || c > u'9'))
            return false;
    }
    return true;
}

// A number with a fraction or exponent, taken as a double and written in the general form.
QString DoubleText(const QString& literal, QChar decimalSeparator)
{
    bool ok = false;
    // Characters outside Latin-1 become '?', which fails the conversion and returns the literal
    // unchanged.
    const double value = literal.toLatin1().toDouble(&ok);
    // Too large or too small for a double: the text as the device wrote it says more than "inf" or "0".
    if (!ok || !std::isfinite(value))
        return literal;
    return GeneralNumberText(value, decimalSeparator);
}

[[noreturn]] void ThrowTypecast()
{
    throw Error(QStringLiteral("Invalid class typecast"), Error::Kind::UnreadableReply);
}

} // namespace

DeviceReply DeviceReply::Parse(const QString& text)
{
    QStringView body(text);
    // Skips one leading U+FEFF before parsing; the error excerpt still uses the full text.
    if (body.startsWith(QChar(0xFEFF)))
        body = body.mid(1);
    std::optional<JsonValue> root = ReadJson(body, MaxDepth);
    // An unreadable, too deeply nested or non-object reply all end in ThrowNotAnObject.
    if (!root || !root->IsObject())
        ThrowNotAnObject(text);
    return DeviceReply(std::move(*root));
}

bool TryGetBool(const JsonValue& object, QStringView name, bool& value, const RegionalSettings& regional)
{
    const JsonValue* member = object.Find(name);
    if (!member)
        return false;
    switch (member->GetKind()) {
    case JsonValue::Kind::True:
        value = true;
        return true;
    case JsonValue::Kind::False:
        value = false;
        return true;
    case JsonValue::Kind::Number:
    case JsonValue::Kind::String: {
        // Only whether the number is zero matters: one too large for a double is simply not zero.
        if (const auto number = LocaleNumber::Read(QStringView(member->Text()).trimmed(), regional.DecimalSeparator)) {
            value = !number->IsZero();
            return true;
        }
        if (member->Text().compare(u"True", Qt::CaseInsensitive) == 0) {
            value = true;
            return true;
        }
        if (member->Text().compare(u"False", Qt::CaseInsensitive) == 0) {
            value = false;
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

bool TryGetText(const JsonValue& object, QStringView name, QString& text)
{
    // Clearing first leaves the text empty for absence, containers and null.
    text.clear();
    const JsonValue* member = object.Find(name);
    if (!member)
        return false;
    switch (member->GetKind()) {
    case JsonValue::Kind::String:
    case JsonValue::Kind::Number:
        text = member->Text();
        return true;
    case JsonValue::Kind::True:
        text = QStringLiteral("true");
        return true;
    case JsonValue::Kind::False:
        text = QStringLiteral("false");
        return true;
    case JsonValue::Kind::Null:
        return true;
    default:
        return false;
    }
}

QString ValueText(const JsonValue* value, const RegionalSettings& regional)
{
    if (!value)
        return {};
    switch (value->GetKind()) {
    case JsonValue::Kind::String:
        return value->Text();
    case JsonValue::Kind::Number:
        // Integer literals keep their digits exactly, even past double precision; only fractions
        // and exponents are re-formatted.
        return IsIntegerLiteral(value->Text()) ? value->Text() : DoubleText(value->Text(), regional.DecimalSeparator);
    case JsonValue::Kind::True:
        return QStringLiteral("true");
    case JsonValue::Kind::False:
        return QStringLiteral("false");
    case JsonValue::Kind::Null:
        return QStringLiteral("null");
    default:
        return {};
    }
}

const JsonValue* ObjectMember(const JsonValue& object, QStringView name)
{
    const JsonValue* member = object.Find(name);
    // A null member counts as present, so it throws as well; only absence gives nullptr.
    if (member && !member->IsObject())
        ThrowTypecast();
    return member;
}

const JsonValue* ArrayMember(const JsonValue& object, QStringView name)
{
    const JsonValue* member = object.Find(name);
    if (member && !member->IsArray())
        ThrowTypecast();
    return member;
}

const JsonValue& AsObject(const JsonValue& element)
{
    if (!element.IsObject())
        ThrowTypecast();
    return element;
}

bool ReplyHasError(const JsonValue& root, const RegionalSettings& regional)
{
    bool hasError = false;
    // The result is ignored: a missing or unreadable HasError leaves false, so the reply counts as
    // error-free.
    TryGetBool(root, u"HasError", hasError, regional);
    return hasError;
}

void WriteStandardErrorLines(OperatorPort& port, const JsonValue& root)
{
    WriteErrorLines(port, root, QStringLiteral("----------------Hata Alındı ----------------"));
}

void WriteErrorLines(OperatorPort& port, const JsonValue& root, const QString& banner)
{
    QString code;
    QString message;
    // Missing members leave code or message empty, yet both lines are still written, for example
    // "HATA KODU : = ".
    TryGetText(root, u"ErrorCode", code);
    TryGetText(root, u"Message", message);
    WriteLog(port, banner);
    WriteLog(port, QStringLiteral("HATA KODU :") + code + QStringLiteral(" = ") + message);
}

} // namespace orvento
