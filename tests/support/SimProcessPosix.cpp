/*
 * The POSIX side of SimProcess spawns the simulator with its stdin and stdout on pipes and its
 * stderr in a file. It polls the stdout pipe and stops the child with SIGTERM, falling back to
 * SIGKILL. Child holds the pid and our two pipe ends, and ChildEnd closes them when m_child is
 * reset. Stop is the one place that reaps the child; afterwards m_child is null, and later calls
 * return the stored exit code.
 */
#include "SimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

// The child gets this process's environment unchanged.
extern char** environ;

namespace orvento::test {

namespace {

// How long Stop waits after SIGTERM before it sends SIGKILL.
constexpr auto StopTimeout = std::chrono::seconds(10);

} // namespace

struct SimProcess::Child {
    // -1 marks no process or a descriptor already closed; ChildEnd checks for it.
    pid_t Pid = -1;
    int StdinWrite = -1;
    int StdoutRead = -1;
};

void SimProcess::ChildEnd::operator()(Child* child) const
{
    if (child->StdinWrite >= 0)
        close(child->StdinWrite);
    if (child->StdoutRead >= 0)
        close(child->StdoutRead);
    delete child;
}

std::string SimProcess::MakeTemporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/yazarkasa-sim-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error(
            "cannot make a temporary folder for yazarkasa-sim: " + std::string(std::strerror(errno)));
    return pattern;
}

void SimProcess::StartChild(const std::vector<std::string>& args)
{
    // A copy, because argv needs non-const char pointers that must stay valid until posix_spawn
    // returns.
    std::vector<std::string> arguments = args;
    std::vector<char*> argv;
    for (auto& arg : arguments)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Close-on-exec keeps our ends out of processes other threads may start meanwhile, so the
    // simulator sees end of file on its stdin exactly when this object (or this process) goes.
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the target descriptor, so the child keeps these pipes while our
    // originals stay closed-on-exec. Its stderr is a new file, truncated and created with mode
    // 0600.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends; otherwise our own copy of out[1] would keep the stdout
    // pipe from ever reaching end of file.
    close(in[0]);
    close(out[1]);
    // Built even when spawning failed, so that the reset below closes our pipe ends.
    m_child.reset(new Child { rc == 0 ? pid : -1, in[1], out[0] });
    if (rc != 0) {
        // With m_child null, the Stop inside FailToStart returns at once.
        m_child.reset();
        FailToStart(std::string("cannot start ") + argv[0] + ": " + std::strerror(rc));
    }
}

bool SimProcess::ReadOutput(int timeoutMs)
{
    pollfd pfd { m_child->StdoutRead, POLLIN, 0 };
    const int ready = poll(&pfd, 1, timeoutMs);
    // A timeout or an interrupted poll returns true; the caller then checks its deadline again.
    if (ready <= 0)
        return true; // nothing yet (or interrupted)
    char buffer[4096];
    const ssize_t n = read(m_child->StdoutRead, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
        return true;
    // Zero is end of file: every writer of the stdout pipe has closed it.
    if (n <= 0)
        return false;
    m_stdout.append(buffer, static_cast<size_t>(n));
    return true;
}

int SimProcess::Stop()
{
    // Already stopped: the stored code, or 0 when no child ever ran.
    if (!m_child)
        return m_exitCode.value_or(0);
    const pid_t pid = m_child->Pid;
    kill(pid, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + StopTimeout;
    pid_t done = 0;
    // Checks every 10 ms without blocking, until the child is reaped or StopTimeout has passed.
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(m_child->StdinWrite);
    m_child->StdinWrite = -1;
    // Whatever came after "ready" (nothing, normally) belongs to the output too.
    char buffer[4096];
    ssize_t n;
    while ((n = read(m_child->StdoutRead, buffer, sizeof buffer)) > 0)
        m_stdout.append(buffer, static_cast<size_t>(n));
    m_child.reset();
    // For example, death by SIGKILL (9) gives 128 + 9 = 137; a status that is neither an exit nor
    // a signal gives -1.
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return *m_exitCode;
}

} // namespace orvento::test
