#pragma once

#include "SimRequest.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace orvento::sim {

// Every request received and every reply made, one JSON object per line, appended and flushed as it
// comes in so that a test or an integrator can read it while the simulator runs.
class Journal {
public:
    Journal() = default; // records nothing
    explicit Journal(const std::string& path);

    // Returns the request's number: 1 for the first request of the run.
    uint64_t Record(const SimRequest& request);
    // `time` is when the reply went out (or was withheld).
    void RecordReply(const SimReply& reply, const std::string& time, bool delivered);

    // Local time with milliseconds: "2026-03-05T14:07:09.042".
    static std::string Now();

private:
    struct FileClose {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    void WriteLine(const std::string& line);

    std::unique_ptr<std::FILE, FileClose> m_file;
    uint64_t m_count = 0;
};

} // namespace orvento::sim
