#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace orvento::sim {

// One way of answering differently, for the next Count requests to one endpoint.
struct ScenarioRule {
    enum class Action {
        DeviceError,
        NoInvoice,
        NotFoundText,
        Status,
        NotJson,
        Delay,
        Drop,
        CompleteDrop,
        CompleteLate,
        Redirect,
        Reply,
        TwoDocuments,
    };

    std::string Endpoint; // one of the device endpoint names, or "*"
    int Count = 1;
    Action What = Action::Reply;

    // Which members mean something depends on the action.
    std::string CodeJson; // device-error: the ErrorCode as JSON text (a string or a number, as given)
    std::string Message;
    int Status = 200;
    std::string Reason; // empty: the usual phrase for the status
    std::string ContentType;
    std::string Body; // already in the charset of ContentType
    std::string Location;
    int DelayMs = 0;
};

// The queued rules. A request takes the first rule left whose endpoint matches; a rule is gone
// once it has answered Count requests.
class Scenario {
public:
    // Throws std::invalid_argument with a readable message for anything it cannot use.
    static Scenario Parse(std::string_view json);

    // The rule answering this request, if any, with its count consumed.
    std::optional<ScenarioRule> Take(std::string_view endpoint);

    size_t Size() const { return m_rules.size(); }

private:
    std::deque<ScenarioRule> m_rules;
};

// True for the seven endpoint names the device answers.
bool IsDeviceEndpoint(std::string_view name);

} // namespace orvento::sim
