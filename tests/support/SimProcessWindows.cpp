/*
 * Starts a child program on Windows with its standard input and output on anonymous pipes and its
 * standard error in a file, reads its output by polling, and stops it by closing its input.
 * StartChild builds the full program path and a quoted command line, then creates the pipes and
 * the process under ChildStartLock. The process handle, the write end of stdin and the read end of
 * stdout go into a Child held by m_child, whose deleter closes whichever are set. ReadOutput
 * appends to m_stdout. Stop drains what is left, keeps the exit code in m_exitCode and releases
 * the Child, so a later Stop returns that code.
 */
#include "SimProcess.h"

#include "WindowsChildren.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace orvento::test {

namespace {

// How long Stop waits after closing the child's input before terminating it; it becomes 10000 ms
// for WaitForSingleObject.
constexpr auto StopTimeout = std::chrono::seconds(10);
// What a kill gives, as SIGKILL does on Linux.
constexpr UINT KilledExitCode = 128 + 9;

// Reads GetLastError, so it has to run straight after the failing call, before another API call
// replaces the code.
std::string LastError()
{
    return std::system_category().message(static_cast<int>(::GetLastError()));
}

} // namespace

// The handles that outlive the start; a null member is not open, and ChildEnd closes only the set
// ones.
struct SimProcess::Child {
    HANDLE Process = nullptr;
    HANDLE StdinWrite = nullptr;
    HANDLE StdoutRead = nullptr;
};

// Deleter for the unique_ptr; Stop nulls StdinWrite after closing it so that it is not closed a
// second time here.
void SimProcess::ChildEnd::operator()(Child* child) const
{
    for (HANDLE handle : { child->Process, child->StdinWrite, child->StdoutRead })
        if (handle)
            ::CloseHandle(handle);
    delete child;
}

// create_directory returns false for a name that already exists, so a collision only draws another
// random number, up to 100 tries; the path is returned as its UTF-8 bytes.
std::string SimProcess::MakeTemporaryFolder()
{
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        throw std::runtime_error("no temporary folder for yazarkasa-sim: " + ec.message());
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder = base / ("yazarkasa-sim-" + std::to_string(random()));
        if (std::filesystem::create_directory(folder, ec)) {
            const std::u8string utf8 = folder.u8string();
            return std::string(utf8.begin(), utf8.end());
        }
    }
    throw std::runtime_error("cannot make a temporary folder for yazarkasa-sim: " + ec.message());
}

void SimProcess::StartChild(const std::vector<std::string>& args)
{
    // The program's path may be written the POSIX way ("/work/.../yazarkasa-sim.exe"); its full
    // Windows form starts it wherever the current folder is.
    wchar_t program[MAX_PATH * 4];
    // GetFullPathNameW returns 0 on failure and the size it needs when the buffer is too small, so
    // a length of at least the buffer size means the path did not fit.
    const DWORD length = ::GetFullPathNameW(Wide(args.front()).c_str(), MAX_PATH * 4, program, nullptr);
    if (length == 0 || length >= MAX_PATH * 4)
        FailToStart("cannot start " + args.front() + ": " + LastError());
    // The program's own quoted path is the first token, which the child's C runtime reads as
    // argv[0].
    std::wstring commandLine = QuotedArgument(program);
    for (size_t i = 1; i < args.size(); ++i)
        commandLine += L" " + QuotedArgument(Wide(args[i]));

    // Held by unique_ptr until success, so on any failure the deleter closes whatever handles were
    // made.
    auto child = std::unique_ptr<Child, ChildEnd>(new Child);
    std::string failure;
    {
        // The lock spans pipe creation, CreateProcess and the closing of the child's ends, so no
        // other child started with inheritance can pick these handles up.
        std::lock_guard lock(ChildStartLock());
        // Every end is created inheritable; the parent's own ends lose that flag below, otherwise
        // the child would hold its own stdin write end and never see its input end when Stop
        // closes it.
        SECURITY_ATTRIBUTES inherit { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
        HANDLE stdinRead = nullptr;
        HANDLE stdoutWrite = nullptr;
        HANDLE stderrFile = INVALID_HANDLE_VALUE;
        if (!::CreatePipe(&stdinRead, &child->StdinWrite, &inherit, 0)
            || !::CreatePipe(&child->StdoutRead, &stdoutWrite, &inherit, 0))
            failure = "pipe failed: " + LastError();
        if (failure.empty()) {
            ::SetHandleInformation(child->StdinWrite, HANDLE_FLAG_INHERIT, 0);
            ::SetHandleInformation(child->StdoutRead, HANDLE_FLAG_INHERIT, 0);
            stderrFile = ::CreateFileW(Wide(m_stderrPath).c_str(), GENERIC_WRITE,
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                nullptr);
            if (stderrFile == INVALID_HANDLE_VALUE)
                failure = "cannot create " + m_stderrPath + ": " + LastError();
        }
        if (failure.empty()) {
            STARTUPINFOW startup {};
            startup.cb = sizeof startup;
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdInput = stdinRead;
            startup.hStdOutput = stdoutWrite;
            startup.hStdError = stderrFile;
            PROCESS_INFORMATION started {};
            if (::CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                    nullptr, &startup, &started)) {
                ::CloseHandle(started.hThread);
                child->Process = started.hProcess;
            } else {
                failure = "cannot start " + args.front() + ": " + LastError();
            }
        }
        // The parent closes its copies of the child's ends in every outcome; while it still held
        // stdoutWrite, PeekNamedPipe would keep succeeding after the child exited.
        for (HANDLE handle : { stdinRead, stdoutWrite, stderrFile })
            if (handle && handle != INVALID_HANDLE_VALUE)
                ::CloseHandle(handle);
    }
    if (!failure.empty())
        FailToStart(failure);
    m_child = std::move(child);
}

// Returns false once the pipe is broken or a read fails, and true after appending at most 4096
// bytes or when the deadline passes with nothing to read; with a timeout of 0 it looks exactly
// once.
bool SimProcess::ReadOutput(int timeoutMs)
{
    // An anonymous pipe cannot be waited on: look every few milliseconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        DWORD available = 0;
        if (!::PeekNamedPipe(m_child->StdoutRead, nullptr, 0, nullptr, &available, nullptr))
            return false; // the stand-in closed its end
        if (available > 0) {
            char buffer[4096];
            DWORD read = 0;
            if (!::ReadFile(m_child->StdoutRead, buffer, std::min<DWORD>(available, sizeof buffer), &read, nullptr))
                return false;
            m_stdout.append(buffer, read);
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Without a child it returns the code kept by an earlier Stop, or 0 if there was none.
int SimProcess::Stop()
{
    if (!m_child)
        return m_exitCode.value_or(0);
    ::CloseHandle(m_child->StdinWrite);
    m_child->StdinWrite = nullptr;
    const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(StopTimeout).count();
    if (::WaitForSingleObject(m_child->Process, static_cast<DWORD>(timeout)) != WAIT_OBJECT_0) {
        ::TerminateProcess(m_child->Process, KilledExitCode);
        ::WaitForSingleObject(m_child->Process, INFINITE);
    }
    // Whatever came after "ready" (nothing, normally) belongs to the output too.
    size_t before;
    // Repeats while a read adds bytes; it ends when the pipe reports broken after the exited
    // child's data is gone, or when nothing new arrives.
    do
        before = m_stdout.size();
    while (ReadOutput(0) && m_stdout.size() > before);
    DWORD code = 0;
    // -1 when the exit code cannot be read.
    m_exitCode = ::GetExitCodeProcess(m_child->Process, &code) ? static_cast<int>(code) : -1;
    m_child.reset();
    return *m_exitCode;
}

} // namespace orvento::test
