/*
 * Runs a test's child program with posix_spawn, passes it this process's environment, and tracks
 * it by pid. m_exitCode stays -1 until WaitForExit reaps the child; once it is set, WaitForExit,
 * Kill and Freeze return at once, and the destructor kills only a child not yet reaped. Kill sends
 * SIGKILL and then waits with no limit, so it returns only after the child has been reaped. Freeze
 * stops the child without reaping it, so a later Kill can still collect it.
 */
#include "ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace orvento::test {

struct ChildProcess::Handle {
    pid_t Pid = -1;
};

void ChildProcess::HandleEnd::operator()(Handle* handle) const
{
    delete handle;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments)
    : m_handle(new Handle)
{
    // The program path is also argv[0]; args owns the strings that argv points into, so it must
    // stay alive until posix_spawn returns.
    std::vector<std::string> args { program };
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // posix_spawn returns an error number instead of setting errno, hence strerror(rc).
    const int rc = posix_spawn(&m_handle->Pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0)
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
}

ChildProcess::~ChildProcess()
{
    if (m_exitCode < 0)
        Kill();
}

bool ChildProcess::WaitForExit(int timeoutMs)
{
    if (m_exitCode >= 0)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        // A negative timeout blocks in waitpid; otherwise the loop polls every 5 ms until the
        // deadline.
        const pid_t done = waitpid(m_handle->Pid, &status, timeoutMs < 0 ? 0 : WNOHANG);
        if (done == m_handle->Pid) {
            // A child killed by SIGKILL (9) gives 128 + 9 = 137; a status that is neither an exit
            // nor a signal is recorded as 0.
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
            return true;
        }
        // waitpid fails, for instance, once the pid is no longer a child of this process; that is
        // reported as not ended.
        if (done < 0 || (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline))
            return false;
        if (timeoutMs >= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ChildProcess::Kill()
{
    if (m_exitCode >= 0)
        return;
    kill(m_handle->Pid, SIGKILL);
    WaitForExit(-1);
}

void ChildProcess::Freeze()
{
    if (m_exitCode >= 0)
        return;
    kill(m_handle->Pid, SIGSTOP);
    // Until it has stopped, leaving its state to be collected when it ends.
    siginfo_t info {};
    // WNOWAIT leaves the child waitable, so WaitForExit can still reap it and record its exit
    // code.
    waitid(P_PID, static_cast<id_t>(m_handle->Pid), &info, WSTOPPED | WEXITED | WNOWAIT);
}

} // namespace orvento::test
