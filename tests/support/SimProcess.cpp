/*
 * Starts the simulator as a child process, waits until it has announced its listeners, and reads
 * back what it journaled. The constructor makes a temporary folder, builds the argument list and
 * starts the child. It then splits the child's standard output into lines, taking ports, address
 * and certificate fingerprint from them until the "ready" line. A failure on the way stops the
 * child, removes the folder and throws with everything the child printed. Control requests go
 * through RawExchange, a single plain HTTP exchange read until the simulator closes the
 * connection. The journal holds one JSON object per line; Journal() keeps the request lines and
 * Replies() keeps the lines that carry "delivered".
 */
#include "SimProcess.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "LoopbackSocket.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvento::test {

namespace {

using Clock = std::chrono::steady_clock;

// Bounds the whole wait for "ready" across every read; the message in WaitUntilReady says 20 s, so
// the two change together.
constexpr auto ReadyTimeout = std::chrono::seconds(20);
// Bounds one RawExchange, from sending the request until the simulator closes the connection.
constexpr auto ExchangeTimeout = std::chrono::seconds(30);

// A missing or unreadable file gives an empty string rather than an error. Binary mode keeps the
// bytes exactly as written.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Folds ASCII letters only, so bytes outside A–Z must match exactly; a length difference fails at
// once.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// "yazarkasa-sim: http 127.0.0.1:4568" or "... [::1]:4568": the address without brackets.
std::string AddressOf(const std::string& line)
{
    const auto start = line.rfind(' ') + 1;
    const auto colon = line.rfind(':');
    std::string address = line.substr(start, colon - start);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    return address;
}

// atoi stops at the first non-digit, so "...:4568" gives 4568. A missing colon, 0 or a value above
// 65535 throws instead of leaving the port at 0.
uint16_t PortAfterLastColon(const std::string& line)
{
    const auto colon = line.rfind(':');
    const int port = colon == std::string::npos ? -1 : std::atoi(line.c_str() + colon + 1);
    if (port <= 0 || port > 65535)
        throw std::runtime_error("yazarkasa-sim printed an unreadable listener line: " + line);
    return static_cast<uint16_t>(port);
}

// Only an unsigned 64-bit JSON number is accepted; a missing, negative, fractional or text value
// throws with the field's name.
uint64_t Number(const rapidjson::Value& object, const char* name)
{
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsUint64())
        throw std::runtime_error(std::string("journal line without the number \"") + name + "\"");
    return it->value.GetUint64();
}

// Copies by the stored length, so a body holding NUL bytes comes through whole.
std::string String(const rapidjson::Value& object, const char* name)
{
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsString())
        throw std::runtime_error(std::string("journal entry without the text \"") + name + "\"");
    return { it->value.GetString(), it->value.GetStringLength() };
}

} // namespace

// Scans in arrival order, so when a header name repeats, the first value wins.
std::optional<std::string> JournalEntry::Header(std::string_view name) const
{
    for (const auto& [headerName, value] : Headers)
        if (EqualsIgnoringCase(headerName, name))
            return value;
    return std::nullopt;
}

SimProcess::SimProcess(const std::vector<std::string>& extraArgs)
{
#ifndef YAZARKASA_SIM_PATH
    (void)extraArgs;
    throw std::runtime_error("yazarkasa-sim is not part of this build (sim/ missing)");
#else
    m_dir = MakeTemporaryFolder();
    m_journalPath = m_dir + "/journal.jsonl";
    m_stderrPath = m_dir + "/stderr.txt";

    // Port 0 lets the system pick free ports; their numbers come back only through the listener
    // lines the child prints.
    std::vector<std::string> args { YAZARKASA_SIM_PATH, "--https-port", "0", "--http-port", "0", "--journal",
        m_journalPath, "--watch-stdin" };
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // The child must exist before WaitUntilReady, which reads its standard output.
    StartChild(args);
    WaitUntilReady();
#endif
}

SimProcess::~SimProcess()
{
    // Taken before Stop, which clears m_child. A simulator the test already stopped through Stop()
    // is therefore not reported again, whatever its code.
    const bool wasRunning = m_child != nullptr;
    const int code = Stop();
    if (wasRunning && code != 0)
        ADD_FAILURE() << "yazarkasa-sim exited with " << code << "; it printed:\n" << Output();
    Cleanup();
}

void SimProcess::WaitUntilReady()
{
    const auto deadline = Clock::now() + ReadyTimeout;
    // Marks how far m_stdout has been split into lines, so no line is scanned twice and a partial
    // last line waits for its newline.
    size_t scanned = 0;
    for (;;) {
        size_t newline;
        while ((newline = m_stdout.find('\n', scanned)) != std::string::npos) {
            const std::string line = m_stdout.substr(scanned, newline - scanned);
            scanned = newline + 1;
            static constexpr std::string_view Https = "yazarkasa-sim: https ";
            static constexpr std::string_view Http = "yazarkasa-sim: http ";
            static constexpr std::string_view Certificate = "yazarkasa-sim: certificate sha256 ";
            if (line.rfind(Https, 0) == 0)
                m_httpsPort = PortAfterLastColon(line);
            else if (line.rfind(Http, 0) == 0)
                m_httpPort = PortAfterLastColon(line);
            // Both listener lines set m_address, so when both are printed, the later line's
            // address is kept.
            if (line.rfind(Https, 0) == 0 || line.rfind(Http, 0) == 0)
                m_address = AddressOf(line);
            else if (line.rfind(Certificate, 0) == 0)
                m_certificateSha256 = line.substr(Certificate.size());
            else if (line == "yazarkasa-sim: ready")
                return;
        }
        // Recomputed on each round, so the 20 s bound covers the whole start-up and not each read.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            FailToStart("yazarkasa-sim did not get ready within 20 s");
        // False means the child's standard output reached end of file, so it exited or closed it
        // before announcing "ready".
        if (!ReadOutput(static_cast<int>(left)))
            FailToStart("yazarkasa-sim ended before it was ready");
    }
}

void SimProcess::FailToStart(const std::string& why)
{
    // Stop comes first so that it reaps the child and collects its remaining output. Output() then
    // reads the stderr file, and only after that does Cleanup delete it.
    const int code = Stop();
    const std::string message = why + " (exit " + std::to_string(code) + "); it printed:\n" + Output();
    Cleanup();
    throw std::runtime_error(message);
}

std::string SimProcess::Output() const
{
    // m_stderrPath is empty after Cleanup, so only the standard output kept in memory is returned
    // then.
    return m_stdout + (m_stderrPath.empty() ? std::string() : ReadWholeFile(m_stderrPath));
}

void SimProcess::Cleanup()
{
    // Clearing m_dir below makes a second call return here.
    if (m_dir.empty())
        return;
    std::error_code ignored;
    // The files go first, because std::filesystem::remove deletes only an empty folder; errors are
    // ignored.
    std::filesystem::remove(m_journalPath, ignored);
    std::filesystem::remove(m_stderrPath, ignored);
    std::filesystem::remove(m_dir, ignored);
    m_dir.clear();
    m_stderrPath.clear();
}

std::string SimProcess::RawExchange(const std::string& requestBytes) const
{
    if (m_httpPort == 0)
        throw std::runtime_error("yazarkasa-sim has no plain HTTP listener");
    LoopbackSocket socket;
    try {
        socket = LoopbackSocket::Connect(m_address, m_httpPort);
    } catch (const std::runtime_error&) {
        // Rethrown with host and port, so a failed test shows where it tried to connect.
        throw std::runtime_error("cannot connect to yazarkasa-sim on " + HostAndPort());
    }
    // The simulator may close early (a dropped connection); what it said is read all the same.
    socket.Send(requestBytes);
    std::string reply;
    const auto deadline = Clock::now() + ExchangeTimeout;
    for (;;) {
        // Each Receive gets only the time still left, so the 30 s bound covers the whole reply. On
        // expiry, what arrived so far is thrown with the error.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            throw std::runtime_error("yazarkasa-sim did not close the connection; got so far:\n" + reply);
        const auto received = socket.Receive(reply, static_cast<int>(left));
        if (received == LoopbackSocket::Received::Closed || received == LoopbackSocket::Received::Failed)
            break; // a reset counts as closed too
    }
    return reply;
}

void SimProcess::SetScenario(const std::string& json)
{
    // "Connection: close" makes the simulator close after replying, which is the end RawExchange
    // waits for. Content-Length counts the JSON's bytes.
    const std::string reply = RawExchange("POST /_sim/scenario HTTP/1.1\r\nHost: " + HostAndPort()
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(json.size())
        + "\r\nConnection: close\r\n\r\n" + json);
    // Only a status line beginning "HTTP/1.1 200 " counts as taken.
    if (reply.rfind("HTTP/1.1 200 ", 0) != 0)
        throw std::runtime_error("yazarkasa-sim refused the scenario:\n" + reply);
}

void SimProcess::Reset()
{
    const std::string reply = RawExchange(
        "POST /_sim/reset HTTP/1.1\r\nHost: " + HostAndPort() + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    if (reply.rfind("HTTP/1.1 200 ", 0) != 0)
        throw std::runtime_error("yazarkasa-sim refused the reset:\n" + reply);
}

std::string SimProcess::HostAndPort() const
{
    const std::string host = m_address.find(':') == std::string::npos ? m_address : "[" + m_address + "]";
    return host + ":" + std::to_string(m_httpPort);
}

std::string SimProcess::JournalText() const
{
    return ReadWholeFile(m_journalPath);
}

std::vector<JournalEntry> SimProcess::Journal() const
{
    std::vector<JournalEntry> entries;
    // Reads the file again on every call, so entries journaled since the last call appear too.
    std::istringstream lines(JournalText());
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        rapidjson::Document doc;
        doc.Parse(line.data(), line.size());
        // Unlike Replies(), which skips bad lines, a malformed line here throws.
        if (doc.HasParseError() || !doc.IsObject())
            throw std::runtime_error("journal line is not a JSON object: " + line);
        // Replies share the file with requests and are told apart by their "delivered" member.
        if (doc.HasMember("delivered"))
            continue; // a reply, see Replies()
        JournalEntry entry;
        entry.Time = String(doc, "time");
        entry.N = Number(doc, "n");
        entry.Method = String(doc, "method");
        entry.Target = String(doc, "target");
        entry.Body = String(doc, "body");
        auto tls = doc.FindMember("tls");
        // A missing or non-boolean "tls" counts as false.
        entry.Tls = tls != doc.MemberEnd() && tls->value.IsBool() && tls->value.GetBool();
        auto headers = doc.FindMember("headers");
        if (headers == doc.MemberEnd() || !headers->value.IsArray())
            throw std::runtime_error("journal line without headers: " + line);
        for (const auto& pair : headers->value.GetArray()) {
            if (!pair.IsArray() || pair.Size() != 2 || !pair[0].IsString() || !pair[1].IsString())
                throw std::runtime_error("journal header is not a [name, value] pair: " + line);
            entry.Headers.emplace_back(std::string(pair[0].GetString(), pair[0].GetStringLength()),
                std::string(pair[1].GetString(), pair[1].GetStringLength()));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<JournalReply> SimProcess::Replies() const
{
    std::vector<JournalReply> replies;
    std::istringstream lines(JournalText());
    std::string line;
    while (std::getline(lines, line)) {
        rapidjson::Document doc;
        doc.Parse(line.data(), line.size());
        // Blank, malformed and request lines are all skipped silently.
        if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("delivered"))
            continue;
        JournalReply reply;
        reply.Time = String(doc, "time");
        reply.N = Number(doc, "n");
        reply.Status = static_cast<int>(Number(doc, "status"));
        reply.Body = String(doc, "body");
        // Counts as delivered only when the member is the boolean true.
        reply.Delivered = doc["delivered"].IsBool() && doc["delivered"].GetBool();
        replies.push_back(std::move(reply));
    }
    return replies;
}

} // namespace orvento::test
