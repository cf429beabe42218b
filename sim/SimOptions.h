#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvento::sim {

// What the command line asks for. A port of -1 switches that listener off; 0 asks for an ephemeral port.
struct SimOptions {
    std::string Bind = "127.0.0.1";
    int HttpsPort = 4567;
    int HttpPort = 4568;
    std::string CertFile;
    std::string KeyFile;
    std::string ScenarioFile;
    std::string JournalFile;
    bool AllowRemote = false;
    bool WatchStdin = false;
    bool Help = false;
};

// Thrown for a command line that cannot be used; the text says what is wrong.
struct UsageError {
    std::string Message;
};

// Later options win over earlier ones, so a harness can append overrides to its defaults.
SimOptions ParseOptions(const std::vector<std::string>& args);

std::string HelpText();

} // namespace orvento::sim
