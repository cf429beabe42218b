#pragma once

#include "SimRequest.h"

#include <cstdio>
#include <memory>
#include <string>

namespace orvento::sim {

// Every request received, one JSON object per line, appended and flushed as it comes in so that a
// test or an integrator can read it while the simulator runs.
class Journal {
public:
    Journal() = default; // records nothing
    explicit Journal(const std::string& path);

    void Record(const SimRequest& request);

private:
    struct FileClose {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileClose> m_file;
};

} // namespace orvento::sim
