#pragma once

#include <memory>
#include <string>
#include <vector>

namespace orvento::test {

// Another program a test starts, writing where this one writes, that can be killed outright at any
// moment: SIGKILL on Linux, TerminateProcess on Windows (ChildProcessPosix.cpp,
// ChildProcessWindows.cpp). Kept apart from Qt's QProcess, whose Windows side crashed under wine
// when many short-lived programs were killed one after another.
class ChildProcess {
public:
    // Starts `program` (a full path) with `arguments`; throws std::runtime_error when it cannot.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
    // Kills it if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // True once it has ended, waiting up to timeoutMs for that (-1: as long as it takes).
    bool WaitForExit(int timeoutMs);
    // Kills it where it stands and waits until it has gone.
    void Kill();
    // Stops it where it stands (it writes nothing more) until it is killed: the first half of a
    // power cut. Linux only; elsewhere it throws std::runtime_error.
    void Freeze();
    // How it ended: its exit code, or 128 + the signal that ended it; -1 while it runs.
    int ExitCode() const { return m_exitCode; }

private:
    struct Handle;
    struct HandleEnd {
        void operator()(Handle* handle) const;
    };
    std::unique_ptr<Handle, HandleEnd> m_handle;
    int m_exitCode = -1;
};

} // namespace orvento::test
