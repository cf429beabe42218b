#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvento::test {

// One request as yazarkasa-sim journaled it.
struct JournalEntry {
    std::string Time; // local, "2026-03-05T14:07:09.042"
    uint64_t N = 0; // the request's number, from 1
    std::string Method;
    std::string Target;
    std::vector<std::pair<std::string, std::string>> Headers; // arrival order, names as sent
    std::string Body;
    bool Tls = false;

    // The first header of that name, in any letter case.
    std::optional<std::string> Header(std::string_view name) const;
};

// One reply yazarkasa-sim made, as it journaled it.
struct JournalReply {
    std::string Time; // when it went out
    uint64_t N = 0; // the number of the request it answers
    int Status = 0;
    std::string Body;
    bool Delivered = false; // the client took all of it
};

// yazarkasa-sim as a child process on ephemeral loopback ports, for integration tests. Started with
// --https-port 0 --http-port 0 --journal <temp file> --watch-stdin and then extraArgs (later options
// win), so a test process that dies takes its simulator with it.
class SimProcess {
public:
    // Waits (bounded) for "ready"; throws std::runtime_error with what the simulator printed when it
    // exits or never gets ready.
    explicit SimProcess(const std::vector<std::string>& extraArgs = {});
    // Stops it (see Stop()); a simulator that did not exit with 0 fails the running test, with its
    // output.
    ~SimProcess();

    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The address the listeners are on as the simulator printed it: "127.0.0.1", or "::1" after --bind ::1.
    const std::string& Address() const { return m_address; }
    uint16_t HttpsPort() const { return m_httpsPort; } // 0 when that listener is off
    uint16_t HttpPort() const { return m_httpPort; }
    std::string CertificateSha256() const { return m_certificateSha256; } // lowercase hex; empty without HTTPS

    // POSTs a scenario to /_sim/scenario over plain HTTP; throws std::runtime_error unless it is taken.
    void SetScenario(const std::string& json);
    // POSTs /_sim/reset: no rules, counters from the start.
    void Reset();

    std::vector<JournalEntry> Journal() const;
    std::vector<JournalReply> Replies() const;
    std::string JournalText() const;
    const std::string& JournalPath() const { return m_journalPath; }

    // Writes the bytes to the plain HTTP listener and returns everything that comes back until the
    // simulator closes the connection (bounded wait). For requests a client library would not send.
    std::string RawExchange(const std::string& requestBytes) const;

    // Asks it to stop, then waits (bounded; kills it after). Returns the exit code, or 128 + the
    // signal that ended it. Later calls return the same. Linux asks with SIGTERM; Windows, which has
    // no signals between processes, by closing its standard input (the stand-in then stops the same
    // way) and kills with exit code 137, as SIGKILL would give.
    int Stop();

    // What the simulator wrote to standard output and standard error so far.
    std::string Output() const;

private:
    // The running process and our ends of its pipes (SimProcessPosix.cpp, SimProcessWindows.cpp).
    struct Child;
    struct ChildEnd {
        void operator()(Child* child) const; // closes our ends; the process must have ended
    };

    // A new folder for the journal and what the stand-in writes to standard error.
    static std::string MakeTemporaryFolder();
    // Starts the stand-in with its standard error into m_stderrPath; throws through FailToStart.
    void StartChild(const std::vector<std::string>& args);
    // Appends what the stand-in printed within timeoutMs to m_stdout; false once its output ended.
    bool ReadOutput(int timeoutMs);
    void WaitUntilReady();
    [[noreturn]] void FailToStart(const std::string& why);
    void Cleanup();
    std::string HostAndPort() const; // of the plain HTTP listener, as a Host header writes it

    std::unique_ptr<Child, ChildEnd> m_child;
    std::optional<int> m_exitCode;
    std::string m_stdout;
    std::string m_dir;
    std::string m_journalPath;
    std::string m_stderrPath;
    std::string m_address = "127.0.0.1";
    uint16_t m_httpsPort = 0;
    uint16_t m_httpPort = 0;
    std::string m_certificateSha256;
};

} // namespace orvento::test
