#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace orvento {

// One value of a device reply. Objects keep their members in reply order, duplicate names
// included; numbers keep the text they were written with, so "12.50" stays "12.50".
class JsonValue {
public:
    enum class Kind { Null, False, True, Number, String, Array, Object };

    explicit JsonValue(Kind kind = Kind::Null, QString text = {})
        : m_kind(kind)
        , m_text(std::move(text))
    {
    }
    JsonValue(JsonValue&& other) noexcept = default;
    JsonValue& operator=(JsonValue&& other) noexcept;
    JsonValue(const JsonValue&) = delete;
    JsonValue& operator=(const JsonValue&) = delete;
    // Frees nested values without recursion: a reply may nest far deeper than the stack allows.
    ~JsonValue();

    Kind GetKind() const { return m_kind; }
    bool IsObject() const { return m_kind == Kind::Object; }
    bool IsArray() const { return m_kind == Kind::Array; }

    // The value of a string, the literal text of a number; empty for every other kind.
    const QString& Text() const { return m_text; }
    // The member name of this value inside its object; empty for array elements and the root.
    const QString& Name() const { return m_name; }

    // An object's members in reply order (each with its Name()); empty for other kinds.
    const std::vector<JsonValue>& Members() const;
    // An array's elements in order; empty for other kinds.
    const std::vector<JsonValue>& Elements() const;

    // The first direct member of exactly this name, or nullptr (also when this is no object).
    const JsonValue* Find(QStringView name) const;

    // Building, for the reply reader.
    void SetName(QString name) { m_name = std::move(name); }
    void Append(JsonValue child) { m_children.push_back(std::move(child)); }

private:
    Kind m_kind;
    QString m_text;
    QString m_name;
    std::vector<JsonValue> m_children;
};

} // namespace orvento
