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

    // A goal of 0 prints the ratio without one.
    void Print(double goal) const
    {
        std::vector<double> ratios;
        for (size_t i = 0; i < Bridge.size(); ++i)
            ratios.push_back(Floor[i] > 0 ? Bridge[i] / Floor[i] : 0);
        const Spread b = Spread::Of(Bridge), f = Spread::Of(Floor), r = Spread::Of(ratios);
        char verdict[32] = "-";
        if (goal > 0)
            std::snprintf(verdict, sizeof verdict, "<= %.2fx %s", goal, r.Median <= goal ? "met" : "MISSED");
        std::printf("| %-28s | %-24s | %-24s | %-20s | %-15s |\n", Name.c_str(), Cell(b, 3, "").c_str(),
            Cell(f, 3, "").c_str(), Cell(r, 2, "x").c_str(), verdict);
    }

    // "median (p10-p90)".
    static std::string Cell(const Spread& s, int decimals, const char* unit)
    {
        char text[96];
        std::snprintf(
            text, sizeof text, "%.*f%s (%.*f-%.*f)", decimals, s.Median, unit, decimals, s.P10, decimals, s.P90);
        return text;
    }

    static void PrintHeader(const char* bridge, const char* floor)
    {
        std::printf("| %-28s | %-24s | %-24s | %-20s | %-15s |\n", "case", bridge, floor, "ratio (p10-p90)", "goal");
        std::printf("|%s|%s|%s|%s|%s|\n", std::string(30, '-').c_str(), std::string(26, '-').c_str(),
            std::string(26, '-').c_str(), std::string(22, '-').c_str(), std::string(17, '-').c_str());
    }
};

} // namespace orvento::bench
