#include "device/JsonValue.h"

#include <utility>

namespace orvento {

namespace {
const std::vector<JsonValue>& NoValues()
{
    static const std::vector<JsonValue> none;
    return none;
}
} // namespace

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept
{
    // The old contents go through the destructor, which frees deep trees without recursion.
    JsonValue taken(std::move(other));
    std::swap(m_kind, taken.m_kind);
    m_text.swap(taken.m_text);
    m_name.swap(taken.m_name);
    m_children.swap(taken.m_children);
    return *this;
}

JsonValue::~JsonValue()
{
    if (m_children.empty())
        return;
    std::vector<JsonValue> pending = std::move(m_children);
    while (!pending.empty()) {
        // Take the last value's children over before it is destroyed, so no destructor ever
        // finds children of its own.
        std::vector<JsonValue> children = std::move(pending.back().m_children);
        pending.pop_back();
        for (JsonValue& child : children)
            pending.push_back(std::move(child));
    }
}

const std::vector<JsonValue>& JsonValue::Members() const
{
    return m_kind == Kind::Object ? m_children : NoValues();
}

const std::vector<JsonValue>& JsonValue::Elements() const
{
    return m_kind == Kind::Array ? m_children : NoValues();
}

const JsonValue* JsonValue::Find(QStringView name) const
{
    for (const JsonValue& member : Members()) {
        if (member.m_name == name)
            return &member;
    }
    return nullptr;
}

} // namespace orvento
