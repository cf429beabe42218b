/*
 * Starts the child with CreateProcessW, handing it inheritable duplicates of this process's
 * standard output and error, and keeps only its process handle, which the deleter closes. Exit
 * codes line up with the POSIX side: a kill ends the process with 137, the value Linux reports for
 * a SIGKILL. m_exitCode stays -1 until WaitForExit sees the process end, and Freeze always throws.
 */
#include "ChildProcess.h"

#include "WindowsChildren.h"

#include <windows.h>

#include <stdexcept>
#include <system_error>

namespace orvento::test {

namespace {

// What a kill gives, as SIGKILL does on Linux.
constexpr UINT KilledExitCode = 128 + 9;

} // namespace

struct ChildProcess::Handle {
    HANDLE Process = nullptr;
};

void ChildProcess::HandleEnd::operator()(Handle* handle) const
{
    if (handle->Process)
        ::CloseHandle(handle->Process);
    delete handle;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments)
    : m_handle(new Handle)
{
    // The program comes first on the command line as argv[0], and each argument is quoted
    // separately.
    std::wstring commandLine = QuotedArgument(Wide(program));
    for (const std::string& argument : arguments)
        commandLine += L" " + QuotedArgument(Wide(argument));
    // Our standard output and error, handed on explicitly: the child has no console of its own
    // (under wine the one made for it would outlive a killed child and hold our output open).
    std::lock_guard lock(ChildStartLock());
    // With inheritance on, CreateProcessW hands the child every inheritable handle open at that
    // moment; the lock taken just above covers the whole span in which these two duplicates exist.
    HANDLE output = nullptr;
    HANDLE error = nullptr;
    const HANDLE self = ::GetCurrentProcess();
    ::DuplicateHandle(self, ::GetStdHandle(STD_OUTPUT_HANDLE), self, &output, 0, TRUE, DUPLICATE_SAME_ACCESS);
    ::DuplicateHandle(self, ::GetStdHandle(STD_ERROR_HANDLE), self, &error, 0, TRUE, DUPLICATE_SAME_ACCESS);
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION started {};
    const BOOL ok = ::CreateProcessW(Wide(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
        DETACHED_PROCESS, nullptr, nullptr, &startup, &started);
    // The error is read before the CloseHandle calls below can overwrite it.
    const DWORD failure = ::GetLastError();
    // Our duplicates are closed whether the start succeeds or fails; a started child holds its own
    // copies.
    for (HANDLE handle : { output, error })
        if (handle)
            ::CloseHandle(handle);
    if (!ok)
        throw std::runtime_error(
            "cannot start " + program + ": " + std::system_category().message(static_cast<int>(failure)));
    ::CloseHandle(started.hThread);
    // Only the process handle is kept; the thread handle closed above is not used.
    m_handle->Process = started.hProcess;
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
    // Any result other than WAIT_OBJECT_0, whether a timeout or a failure, is reported as not yet
    // ended.
    if (::WaitForSingleObject(m_handle->Process, timeoutMs < 0 ? INFINITE : DWORD(timeoutMs)) != WAIT_OBJECT_0)
        return false;
    DWORD code = 0;
    // If the exit code cannot be read, it is recorded as 0.
    m_exitCode = ::GetExitCodeProcess(m_handle->Process, &code) ? static_cast<int>(code) : 0;
    return true;
}

void ChildProcess::Kill()
{
    if (m_exitCode >= 0)
        return;
    ::TerminateProcess(m_handle->Process, KilledExitCode);
    // TerminateProcess only starts the termination, so Kill waits until the process object is
    // signalled before returning.
    WaitForExit(-1);
}

void ChildProcess::Freeze()
{
    throw std::runtime_error("a program cannot be frozen here");
}

} // namespace orvento::test
