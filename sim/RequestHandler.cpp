/*
 * Routes each request to a reply. Handle first journals the request to get its number, then Answer
 * picks the control paths, a queued scenario rule, or the device's normal answer, and stamps the
 * number on the reply. Sent is called later by the connection to journal the reply once its fate
 * is known. The scenario and the device keep state across requests, and control requests change
 * both.
 */
#include "RequestHandler.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <stdexcept>

namespace orvento::sim {

namespace {

constexpr char JsonType[] = "application/json; charset=utf-8";

// Every reply built here carries exactly one Content-Type header; callers add more headers after
// it.
SimReply Text(int status, std::string body, std::string contentType = "text/plain")
{
    SimReply reply;
    reply.Status = status;
    reply.Headers.emplace_back("Content-Type", std::move(contentType));
    reply.Body = std::move(body);
    return reply;
}

SimReply Json(int status, std::string body)
{
    return Text(status, std::move(body), JsonType);
}

// A success answer reports the number of rules now queued, and a failure reports the error text;
// an answer never has both.
std::string ControlAnswer(bool ok, const std::string& error, size_t rules)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("ok");
    writer.Bool(ok);
    if (ok) {
        writer.Key("rules");
        writer.Uint64(rules);
    } else {
        writer.Key("error");
        writer.String(error.c_str());
    }
    writer.EndObject();
    return buffer.GetString();
}

} // namespace

RequestHandler::RequestHandler(Journal journal)
    : m_journal(std::move(journal))
{
}

SimReply RequestHandler::Handle(const SimRequest& request)
{
    // The request is journaled before it is answered, so control requests and refused requests are
    // numbered too.
    const uint64_t number = m_journal.Record(request);
    SimReply reply = Answer(request);
    reply.Request = number;
    return reply;
}

void RequestHandler::Sent(const SimReply& reply, const std::string& time, bool delivered)
{
    m_journal.RecordReply(reply, time, delivered);
}

SimReply RequestHandler::Answer(const SimRequest& request)
{
    const std::string_view target = request.Target;
    // The query string is cut off: "/CompleteSale?x=1" gives the path "/CompleteSale".
    const std::string_view path = target.substr(0, target.find('?'));
    if (path.rfind("/_sim/", 0) == 0)
        return Control(request, path);
    // Only the first character is dropped, so a target without a leading slash, such as
    // "CompleteSale", becomes "ompleteSale" and gets 404.
    const std::string_view endpoint = path.empty() ? path : path.substr(1);
    if (!IsDeviceEndpoint(endpoint))
        return Text(404, "Not Found");

    // An unknown endpoint never reaches this step, so it consumes no rule. A matching rule is
    // consumed whatever the method; only the actions that go through DeviceReply check for POST.
    const std::optional<ScenarioRule> rule = m_scenario.Take(endpoint);
    if (!rule)
        return DeviceReply(request, endpoint);

    using A = ScenarioRule::Action;
    SimReply reply;
    switch (rule->What) {
    case A::DeviceError:
        return Json(200, FakeDevice::Frame(true, rule->CodeJson, rule->Message));
    case A::NoInvoice:
        return DeviceReply(request, endpoint, FakeDevice::SaleDocuments::None);
    case A::TwoDocuments:
        return DeviceReply(request, endpoint, FakeDevice::SaleDocuments::Two);
    case A::Delay:
        reply = DeviceReply(request, endpoint);
        reply.DelayMs = rule->DelayMs;
        return reply;
    case A::Drop:
        // The device is not run, and the reply holds only the default status and the drop
        // delivery.
        reply.How = SimReply::Delivery::Drop;
        return reply;
    case A::CompleteDrop:
        reply = DeviceReply(request, endpoint);
        reply.How = SimReply::Delivery::MadeThenDrop;
        return reply;
    case A::CompleteLate:
        reply = DeviceReply(request, endpoint);
        reply.How = SimReply::Delivery::AfterPeerGivesUp;
        return reply;
    case A::Redirect:
        reply.Status = rule->Status;
        reply.Reason = rule->Reason;
        reply.Headers.emplace_back("Location", rule->Location);
        return reply;
    case A::Status:
        reply = Text(rule->Status, rule->Body, rule->ContentType);
        reply.Reason = rule->Reason;
        return reply;
    case A::NotFoundText:
    case A::NotJson:
    case A::Reply:
        reply = Text(rule->Status, rule->Body, rule->ContentType);
        reply.Reason = rule->Reason;
        return reply;
    }
    // Reached only if What holds a value outside the enumerators.
    throw std::logic_error("unhandled scenario action");
}

SimReply RequestHandler::DeviceReply(
    const SimRequest& request, std::string_view endpoint, FakeDevice::SaleDocuments documents)
{
    if (request.Method != "POST") {
        SimReply reply = Text(405, "Method Not Allowed");
        reply.Headers.emplace_back("Allow", "POST");
        return reply;
    }
    return Json(200, m_device.Answer(endpoint, request.Body, documents));
}

SimReply RequestHandler::Control(const SimRequest& request, std::string_view path)
{
    // The control paths change what the device answers; only the machine itself may use them.
    if (!request.PeerIsLoopback)
        return Text(403, "Forbidden");
    if (path != "/_sim/scenario" && path != "/_sim/reset")
        return Text(404, "Not Found");
    if (request.Method != "POST") {
        SimReply reply = Text(405, "Method Not Allowed");
        reply.Headers.emplace_back("Allow", "POST");
        return reply;
    }
    if (path == "/_sim/reset") {
        m_scenario = Scenario();
        m_device.Reset();
        return Json(200, ControlAnswer(true, {}, 0));
    }
    try {
        // The handler's scenario is replaced only when parsing succeeds; on a parse error the
        // queued rules stay as they were.
        m_scenario = Scenario::Parse(request.Body);
        return Json(200, ControlAnswer(true, {}, m_scenario.Size()));
    } catch (const std::invalid_argument& e) {
        return Json(400, ControlAnswer(false, e.what(), 0));
    }
}

} // namespace orvento::sim
