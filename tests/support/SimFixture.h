#pragma once

#include "support/LinkHarness.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace orvento::test {

// A test against yazarkasa-sim through a LinkHarness. The stand-ins it starts stop with the test;
// when the test has failed, what each of them recorded is printed first.
class SimFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (!HasFailure())
            return;
        for (const auto& sim : m_sims)
            std::cout << "yazarkasa-sim journal " << sim->JournalPath() << ":\n" << sim->JournalText() << std::endl;
    }

    // Starts a stand-in with these arguments added; a test may start more than one.
    SimProcess& StartSim(const std::vector<std::string>& arguments = {})
    {
        m_sims.push_back(std::make_unique<SimProcess>(arguments));
        return *m_sims.back();
    }

    // Starts a stand-in and points the harness at its plain HTTP listener.
    SimProcess& StartSimOverHttp()
    {
        SimProcess& sim = StartSim();
        Harness.PointAt(sim.HttpPort());
        return sim;
    }

    // The requests the stand-in received on the device's endpoints, its /_sim/ control requests
    // left out.
    static std::vector<JournalEntry> DeviceRequests(const SimProcess& sim)
    {
        std::vector<JournalEntry> requests;
        for (auto& entry : sim.Journal())
            if (!entry.Target.starts_with("/_sim/"))
                requests.push_back(std::move(entry));
        return requests;
    }

    LinkHarness Harness;

private:
    std::vector<std::unique_ptr<SimProcess>> m_sims;
};

} // namespace orvento::test
