#pragma once

#include "FakeDevice.h"
#include "Journal.h"
#include "Scenario.h"
#include "SimRequest.h"

namespace orvento::sim {

// Decides the answer to every request: the control paths under /_sim/, the scenario's queued rules,
// and otherwise the device's own answer. Journals each request first.
class RequestHandler {
public:
    explicit RequestHandler(Journal journal);

    SimReply Handle(const SimRequest& request);
    // The reply made for a request went out (delivered: the client took all of it) or did not.
    void Sent(const SimReply& reply, const std::string& time, bool delivered);

    void SetScenario(Scenario scenario) { m_scenario = std::move(scenario); }

private:
    SimReply Answer(const SimRequest& request);
    SimReply Control(const SimRequest& request, std::string_view path);
    SimReply DeviceReply(const SimRequest& request, std::string_view endpoint,
        FakeDevice::SaleDocuments documents = FakeDevice::SaleDocuments::One);

    Journal m_journal;
    Scenario m_scenario;
    FakeDevice m_device;
};

} // namespace orvento::sim
