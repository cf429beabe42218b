#pragma once

#include "device/JsonValue.h"
#include "platform/RegionalSettings.h"

#include <QString>
#include <QStringView>

namespace orvento {

class OperatorPort;

// The payment recorder's reply: one JSON object, kept for the operation that asked for it.
class DeviceReply {
public:
    // Objects and arrays nested deeper than this, the reply object itself counting as the first
    // level, make a reply invalid: no real reply comes near it, and a hostile one would otherwise
    // cost memory in proportion to its nesting.
    static constexpr size_t MaxDepth = 512;

    // Throws Error when the text is not exactly one JSON object: a leading byte order mark and
    // leading blanks, tabs, CR and LF are allowed, and only such whitespace after the object; and
    // when it nests deeper than MaxDepth.
    static DeviceReply Parse(const QString& text);

    const JsonValue& Root() const { return m_root; }

private:
    explicit DeviceReply(JsonValue root)
        : m_root(std::move(root))
    {
    }

    JsonValue m_root;
};

// Tolerant reader of one member: true and false as they are; a string or number by its text, a
// number in the user's format giving true unless zero, else "True"/"False" in any letter case.
// Leaves value alone and returns false in every other case.
bool TryGetBool(const JsonValue& object, QStringView name, bool& value, const RegionalSettings& regional);

// Tolerant reader of one member: a string's value, a number's text as written, "true"/"false";
// null counts as found with empty text. Empty text and false for objects, arrays and absence.
bool TryGetText(const JsonValue& object, QStringView name, QString& text);

// The text of a value where an operation takes it without TryGetText: a string unchanged, an
// integer as its digits, any other number in the shortest general form with up to 15 significant
// digits and the user's decimal separator, "true", "false", "null"; empty for containers and nullptr.
QString ValueText(const JsonValue* value, const RegionalSettings& regional);

// A member that must be an object (an array) when present: nullptr when absent, and
// Error("Invalid class typecast") when present with any other kind, null included.
const JsonValue* ObjectMember(const JsonValue& object, QStringView name);
const JsonValue* ArrayMember(const JsonValue& object, QStringView name);
// A list element that must be an object, else Error("Invalid class typecast").
const JsonValue& AsObject(const JsonValue& element);

// The has-error flag of a reply: false unless its HasError converts to true.
bool ReplyHasError(const JsonValue& root, const RegionalSettings& regional);

// The error lines the device commands log when the device reports an error: the banner, then
// "HATA KODU :<code> = <message>".
void WriteStandardErrorLines(OperatorPort& port, const JsonValue& root);
// The same two lines under another banner (pairing has its own).
void WriteErrorLines(OperatorPort& port, const JsonValue& root, const QString& banner);

} // namespace orvento
