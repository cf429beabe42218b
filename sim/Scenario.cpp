/*
 * Turns scenario JSON into a queue of validated rules and hands them out per endpoint. Parse reads
 * the document and passes each element of "rules" to ParseRule, which checks the endpoint, count
 * and action, fills the members that action uses, and throws std::invalid_argument naming the rule
 * on the first problem. Take then gives out rules in queue order, decrementing each rule's count
 * and removing the rule when its count is used up.
 */
#include "Scenario.h"

#include "Charset.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <stdexcept>

namespace orvento::sim {

namespace {

constexpr std::array<std::string_view, 7> DeviceEndpoints { "Pairing", "CompleteSale", "CancelSale", "QueryReport",
    "PerformBatchEod", "RebootDevice", "PaymentMediators" };

// Indexes are zero-based here but shown one-based, so the first rule is reported as "rule 1".
[[noreturn]] void Refuse(size_t index, const std::string& what)
{
    throw std::invalid_argument("rule " + std::to_string(index + 1) + ": " + what);
}

// An absent member gives the fallback, while a present member that is not a string is refused. The
// explicit length keeps any embedded NUL characters.
std::string OptionalString(const rapidjson::Value& rule, const char* name, size_t index, std::string fallback = {})
{
    const auto it = rule.FindMember(name);
    if (it == rule.MemberEnd())
        return fallback;
    if (!it->value.IsString())
        Refuse(index, std::string("\"") + name + "\" must be a string");
    return { it->value.GetString(), it->value.GetStringLength() };
}

// IsInt rejects fractions such as 1.5 and numbers beyond int. Both bounds are inclusive.
int OptionalInt(const rapidjson::Value& rule, const char* name, size_t index, int fallback, int min, int max)
{
    const auto it = rule.FindMember(name);
    if (it == rule.MemberEnd())
        return fallback;
    if (!it->value.IsInt() || it->value.GetInt() < min || it->value.GetInt() > max)
        Refuse(index,
            std::string("\"") + name + "\" must be a whole number from " + std::to_string(min) + " to "
                + std::to_string(max));
    return it->value.GetInt();
}

bool Has(const rapidjson::Value& rule, const char* name)
{
    return rule.FindMember(name) != rule.MemberEnd();
}

ScenarioRule::Action ParseAction(const std::string& name, size_t index)
{
    using A = ScenarioRule::Action;
    static constexpr std::pair<std::string_view, A> Names[]
        = { { "device-error", A::DeviceError }, { "no-invoice", A::NoInvoice }, { "not-found-text", A::NotFoundText },
              { "status", A::Status }, { "not-json", A::NotJson }, { "delay", A::Delay }, { "drop", A::Drop },
              { "complete-drop", A::CompleteDrop }, { "complete-late", A::CompleteLate }, { "redirect", A::Redirect },
              { "reply", A::Reply }, { "two-documents", A::TwoDocuments } };
    // Names are matched exactly, with their case.
    for (const auto& [text, action] : Names)
        if (text == name)
            return action;
    Refuse(index, "unknown action \"" + name + "\"");
}

ScenarioRule ParseRule(const rapidjson::Value& value, size_t index)
{
    using A = ScenarioRule::Action;
    if (!value.IsObject())
        Refuse(index, "not an object");
    ScenarioRule rule;
    // An absent "endpoint" gives an empty string, which is neither "*" nor a device name, so the
    // endpoint is in effect required.
    rule.Endpoint = OptionalString(value, "endpoint", index);
    if (rule.Endpoint != "*" && !IsDeviceEndpoint(rule.Endpoint))
        Refuse(index, "unknown endpoint \"" + rule.Endpoint + "\"");
    rule.Count = OptionalInt(value, "count", index, 1, 1, 1'000'000);
    // Presence is checked separately so a missing action reports "no action" instead of the
    // unknown action "".
    if (!Has(value, "action"))
        Refuse(index, "no \"action\"");
    rule.What = ParseAction(OptionalString(value, "action", index), index);

    switch (rule.What) {
    case A::DeviceError: {
        const auto code = value.FindMember("code");
        if (code == value.MemberEnd()) {
            // One character, not the literal "1": g++ 12 at -O3 takes that for an overlapping copy.
            rule.CodeJson = '1';
        } else if (code->value.IsString() || code->value.IsNumber()) {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            // The code is written back out as JSON text, so the string "E7" is kept with its
            // quotes and the number 42 becomes "42".
            code->value.Accept(writer);
            rule.CodeJson = buffer.GetString();
        } else {
            Refuse(index, "\"code\" must be a string or a number");
        }
        rule.Message = OptionalString(value, "message", index, "İşlem yapılamadı");
        break;
    }
    case A::NoInvoice:
    case A::TwoDocuments:
    case A::Drop:
    case A::CompleteDrop:
    case A::CompleteLate:
        break;
    case A::NotFoundText:
        rule.Status = 404;
        rule.ContentType = "text/plain";
        rule.Body = "Not Found";
        break;
    case A::Status:
        // Status accepts any three-digit value, 100 to 999, and defaults to 500.
        rule.Status = OptionalInt(value, "status", index, 500, 100, 999);
        rule.Reason = OptionalString(value, "reason", index);
        rule.ContentType = "text/plain; charset=utf-8";
        rule.Body = OptionalString(value, "body", index);
        break;
    case A::NotJson:
        rule.Status = OptionalInt(value, "status", index, 200, 100, 999);
        rule.ContentType = OptionalString(value, "contentType", index, "text/html; charset=utf-8");
        rule.Body = OptionalString(value, "body", index, "<html><body><h1>Hata</h1></body></html>");
        break;
    case A::Delay:
        if (!Has(value, "ms"))
            Refuse(index, "delay needs \"ms\"");
        // The delay is required and may be from 0 ms up to one hour.
        rule.DelayMs = OptionalInt(value, "ms", index, 0, 0, 3'600'000);
        break;
    case A::Redirect:
        rule.Status = OptionalInt(value, "status", index, 307, 300, 399);
        rule.Reason = OptionalString(value, "reason", index);
        rule.Location = OptionalString(value, "location", index);
        if (rule.Location.empty())
            Refuse(index, "redirect needs \"location\"");
        break;
    case A::Reply: {
        rule.Status = OptionalInt(value, "status", index, 200, 100, 999);
        rule.Reason = OptionalString(value, "reason", index);
        rule.ContentType = OptionalString(value, "contentType", index, "application/json; charset=utf-8");
        rule.Body = OptionalString(value, "body", index);
        // When the content type names a charset other than UTF-8, the body is converted once here,
        // so Body already holds the bytes to send. A conversion failure is reported as this rule's
        // error.
        const std::string charset = CharsetOf(rule.ContentType);
        if (!charset.empty() && !IsUtf8Name(charset)) {
            try {
                rule.Body = ConvertFromUtf8(charset, rule.Body);
            } catch (const std::runtime_error& e) {
                Refuse(index, e.what());
            }
        }
        break;
    }
    }
    // Reason and location end up in the status line and a header, where a line break would split
    // the reply. The check runs for every action that has these members, even one that does not
    // use them.
    for (const char* name : { "reason", "location" })
        if (Has(value, name))
            for (char c : OptionalString(value, name, index))
                if (c == '\r' || c == '\n')
                    Refuse(index, std::string("\"") + name + "\" cannot hold a line break");
    return rule;
}

} // namespace

bool IsDeviceEndpoint(std::string_view name)
{
    // Names are compared exactly and with their case, so an empty name or "completesale" is false.
    for (auto endpoint : DeviceEndpoints)
        if (endpoint == name)
            return true;
    return false;
}

Scenario Scenario::Parse(std::string_view json)
{
    rapidjson::Document doc;
    // The flags allow comments and refuse text that is not valid UTF-8.
    doc.Parse<rapidjson::kParseCommentsFlag | rapidjson::kParseValidateEncodingFlag>(json.data(), json.size());
    if (doc.HasParseError())
        throw std::invalid_argument(std::string("not valid JSON at offset ") + std::to_string(doc.GetErrorOffset())
            + ": " + rapidjson::GetParseError_En(doc.GetParseError()));
    if (!doc.IsObject())
        throw std::invalid_argument("a scenario is a JSON object with \"rules\"");
    auto rules = doc.FindMember("rules");
    if (rules == doc.MemberEnd() || !rules->value.IsArray())
        throw std::invalid_argument("a scenario needs the array \"rules\"");

    Scenario scenario;
    // Rules are parsed in order, and the first bad rule throws, so a scenario is taken whole or
    // not at all. An empty "rules" array gives an empty scenario.
    for (rapidjson::SizeType i = 0; i < rules->value.Size(); ++i)
        scenario.m_rules.push_back(ParseRule(rules->value[i], i));
    return scenario;
}

std::optional<ScenarioRule> Scenario::Take(std::string_view endpoint)
{
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        if (it->Endpoint != "*" && it->Endpoint != endpoint)
            continue;
        // The copy is taken before the count drops, so it holds the count as it was. A rule with
        // count 2 answers two requests and is erased on the second Take.
        ScenarioRule taken = *it;
        if (--it->Count == 0)
            m_rules.erase(it);
        return taken;
    }
    return std::nullopt;
}

} // namespace orvento::sim
