#include "device/JsonReader.h"

#include <QByteArray>

#include <rapidjson/reader.h>

#include <vector>

namespace orvento {

namespace {

// Builds the tree from the reader's events; containers under construction wait on a stack
// of their own, so nesting depth costs heap, not call stack.
class TreeBuilder {
public:
    using Ch = char;

    TreeBuilder(std::vector<QString> numbers, size_t maxDepth)
        : m_numbers(std::move(numbers))
        , m_maxDepth(maxDepth)
    {
    }

    bool Null() { return Add(JsonValue(JsonValue::Kind::Null)); }
    bool Bool(bool b) { return Add(JsonValue(b ? JsonValue::Kind::True : JsonValue::Kind::False)); }
    // The reader sees each number as "0"; the text as written comes from the masked list, in order.
    bool RawNumber(const Ch*, rapidjson::SizeType, bool)
    {
        if (m_nextNumber >= m_numbers.size())
            return false;
        return Add(JsonValue(JsonValue::Kind::Number, std::move(m_numbers[m_nextNumber++])));
    }
    bool String(const Ch* str, rapidjson::SizeType length, bool)
    {
        if (HasEscapedSurrogate(str, length))
            return false;
        return Add(JsonValue(JsonValue::Kind::String, QString::fromUtf8(str, qsizetype(length))));
    }
    bool Key(const Ch* str, rapidjson::SizeType length, bool)
    {
        if (HasEscapedSurrogate(str, length))
            return false;
        m_key = QString::fromUtf8(str, qsizetype(length));
        return true;
    }
    bool StartObject() { return Open(JsonValue::Kind::Object); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(JsonValue::Kind::Array); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

    // Never called with the numbers-as-text flag; numbers always arrive as RawNumber.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }

    bool HasRoot() const { return m_hasRoot; }
    JsonValue TakeRoot() { return std::move(m_root); }

private:
    // The reader passes an escaped lone low surrogate ("\udc00") through as the bytes ED B0 80,
    // which are not UTF-8: such a reply is taken as malformed, like any other broken text.
    static bool HasEscapedSurrogate(const Ch* str, rapidjson::SizeType length)
    {
        for (rapidjson::SizeType i = 0; i + 1 < length; ++i) {
            if (static_cast<unsigned char>(str[i]) == 0xED && static_cast<unsigned char>(str[i + 1]) >= 0xA0)
                return true;
        }
        return false;
    }

    void NameInParent(JsonValue& value)
    {
        if (!m_open.empty() && m_open.back().IsObject())
            value.SetName(std::move(m_key));
        m_key.clear();
    }

    bool Add(JsonValue value)
    {
        NameInParent(value);
        Attach(std::move(value));
        return true;
    }

    bool Open(JsonValue::Kind kind)
    {
        if (m_open.size() >= m_maxDepth)
            return false;
        JsonValue container(kind);
        NameInParent(container);
        m_open.push_back(std::move(container));
        return true;
    }

    bool Close()
    {
        JsonValue done = std::move(m_open.back());
        m_open.pop_back();
        Attach(std::move(done));
        return true;
    }

    // A finished value goes into the container still open, or becomes the whole reply.
    void Attach(JsonValue value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            m_hasRoot = true;
        } else {
            m_open.back().Append(std::move(value));
        }
    }

    std::vector<QString> m_numbers;
    const size_t m_maxDepth;
    size_t m_nextNumber = 0;
    std::vector<JsonValue> m_open;
    QString m_key;
    JsonValue m_root;
    bool m_hasRoot = false;
};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Exactly the JSON number grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(const char* s, qsizetype n)
{
    qsizetype i = 0;
    if (i < n && s[i] == '-')
        ++i;
    if (i < n && s[i] == '0') {
        ++i;
    } else if (i < n && IsDigit(s[i])) {
        while (i < n && IsDigit(s[i]))
            ++i;
    } else {
        return false;
    }
    if (i < n && s[i] == '.') {
        if (++i >= n || !IsDigit(s[i]))
            return false;
        while (i < n && IsDigit(s[i]))
            ++i;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        if (++i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (i >= n || !IsDigit(s[i]))
            return false;
        while (i < n && IsDigit(s[i]))
            ++i;
    }
    return i == n;
}

// The reader refuses numbers beyond the range of a double even when it hands numbers over as
// text, yet a reply keeps every number as written. So each well-formed number outside strings
// is taken out into numbers and the reader sees "0" in its place; anything malformed stays for
// the reader to refuse.
QByteArray MaskNumbers(const QByteArray& utf8, std::vector<QString>& numbers)
{
    QByteArray masked;
    masked.reserve(utf8.size());
    const char* s = utf8.constData();
    const qsizetype n = utf8.size();
    bool inString = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = s[i];
        if (inString) {
            masked += c;
            if (c == '\\' && i + 1 < n)
                masked += s[++i];
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '-' || IsDigit(c)) {
            qsizetype end = i;
            while (end < n
                && (IsDigit(s[end]) || s[end] == '-' || s[end] == '+' || s[end] == '.' || s[end] == 'e'
                    || s[end] == 'E'))
                ++end;
            if (IsJsonNumber(s + i, end - i)) {
                numbers.push_back(QString::fromLatin1(s + i, end - i));
                masked += '0';
            } else {
                masked.append(s + i, end - i);
            }
            i = end - 1;
            continue;
        }
        if (c == '"')
            inString = true;
        masked += c;
    }
    return masked;
}

} // namespace

std::optional<JsonValue> ReadJson(QStringView text, size_t maxDepth)
{
    // The reader would stop at a NUL and take the rest for the end of the text.
    if (text.contains(QChar(u'\0')))
        return std::nullopt;
    std::vector<QString> numbers;
    const QByteArray utf8 = MaskNumbers(text.toUtf8(), numbers);

    TreeBuilder builder(std::move(numbers), maxDepth);
    rapidjson::Reader reader;
    rapidjson::StringStream stream(utf8.constData());
    constexpr unsigned flags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag
        | rapidjson::kParseIterativeFlag;
    const rapidjson::ParseResult result = reader.Parse<flags>(stream, builder);
    if (result.IsError() || !builder.HasRoot())
        return std::nullopt;
    return builder.TakeRoot();
}

} // namespace orvento
