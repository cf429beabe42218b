#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace orvento::bench {

// Wall time of one call, in milliseconds.
template <typename Call> double TimeMs(Call&& call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Median and the 10th and 90th percentiles of a series.
struct Spread {
    double Median = 0, P10 = 0, P90 = 0;

    static Spread Of(std::vector<double> values)
    {
        Spread s;
        if (values.empty())
            return s;
        std::sort(values.begin(), values.end());
        auto at = [&](double q) { return values[static_cast<size_t>(q * double(values.size() - 1) + 0.5)]; };
        s.Median = at(0.5);
        s.P10 = at(0.1);
        s.P90 = at(0.9);
        return s;
    }
};

// One line of the table: the bridge against its floor, paired per round, and the goal for the ratio.
struct PairedSeries {
    std::string Name;
    std::vector<double> Bridge, Floor;

    void Add(double bridgeMs, double floorMs)
    {
        Bridge.push_back(bridgeMs);
        Floor.push_back(floorMs);
    }

    void Print(double goal) const
    {
        std::vector<double> ratios;
        for (size_t i = 0; i < Bridge.size(); ++i)
            ratios.push_back(Floor[i] > 0 ? Bridge[i] / Floor[i] : 0);
        const Spread b = Spread::Of(Bridge), f = Spread::Of(Floor), r = Spread::Of(ratios);
        std::printf("| %-28s | %8.3f (%.3f-%.3f) | %8.3f (%.3f-%.3f) | %5.2fx (%.2f-%.2f) | <= %.2fx %s |\n",
            Name.c_str(), b.Median, b.P10, b.P90, f.Median, f.P10, f.P90, r.Median, r.P10, r.P90, goal,
            r.Median <= goal ? "met" : "MISSED");
    }

    static void PrintHeader(const char* bridge, const char* floor)
    {
        std::printf("| %-28s | %-24s | %-24s | %-20s | %-11s |\n", "case", bridge, floor, "ratio (p10-p90)", "goal");
        std::printf("|%s|%s|%s|%s|%s|\n", std::string(30, '-').c_str(), std::string(26, '-').c_str(),
            std::string(26, '-').c_str(), std::string(22, '-').c_str(), std::string(13, '-').c_str());
    }
};

} // namespace orvento::bench
