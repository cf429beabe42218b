#include "SimProcess.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace orvento::test {

namespace {

constexpr auto StopTimeout = std::chrono::seconds(10);
// What a kill gives, as SIGKILL does on Linux.
constexpr UINT KilledExitCode = 128 + 9;

std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string LastError()
{
    return std::system_category().message(static_cast<int>(::GetLastError()));
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring Quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// The ends of the pipes a child inherits are inheritable only while it is being started, and only
// one child is started at a time, so that no stand-in inherits another one's standard input and
// keeps it open after that one's owner has let go.
std::mutex& StartLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

struct SimProcess::Child {
    HANDLE Process = nullptr;
    HANDLE StdinWrite = nullptr;
    HANDLE StdoutRead = nullptr;
};

void SimProcess::ChildEnd::operator()(Child* child) const
{
    for (HANDLE handle : { child->Process, child->StdinWrite, child->StdoutRead })
        if (handle)
            ::CloseHandle(handle);
    delete child;
}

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
    const DWORD length = ::GetFullPathNameW(Wide(args.front()).c_str(), MAX_PATH * 4, program, nullptr);
    if (length == 0 || length >= MAX_PATH * 4)
        FailToStart("cannot start " + args.front() + ": " + LastError());
    std::wstring commandLine = Quoted(program);
    for (size_t i = 1; i < args.size(); ++i)
        commandLine += L" " + Quoted(Wide(args[i]));

    auto child = std::unique_ptr<Child, ChildEnd>(new Child);
    std::string failure;
    {
        std::lock_guard lock(StartLock());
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
            if (::CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                    nullptr, &startup, &started)) {
                ::CloseHandle(started.hThread);
                child->Process = started.hProcess;
            } else {
                failure = "cannot start " + args.front() + ": " + LastError();
            }
        }
        for (HANDLE handle : { stdinRead, stdoutWrite, stderrFile })
            if (handle && handle != INVALID_HANDLE_VALUE)
                ::CloseHandle(handle);
    }
    if (!failure.empty())
        FailToStart(failure);
    m_child = std::move(child);
}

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
    do
        before = m_stdout.size();
    while (ReadOutput(0) && m_stdout.size() > before);
    DWORD code = 0;
    m_exitCode = ::GetExitCodeProcess(m_child->Process, &code) ? static_cast<int>(code) : -1;
    m_child.reset();
    return *m_exitCode;
}

} // namespace orvento::test
