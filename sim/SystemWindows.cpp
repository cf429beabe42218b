#include "System.h"

#include <winsock2.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

namespace {

std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string Utf8(const wchar_t* wide)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size > 0 ? size : 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), size, nullptr, nullptr);
    utf8.pop_back(); // the terminating NUL
    return utf8;
}

} // namespace

namespace orvento::sim {

std::tm LocalTime(std::time_t time)
{
    std::tm local {};
    localtime_s(&local, &time);
    return local;
}

std::vector<std::string> CommandLineArguments(int, char**)
{
    // argv holds the arguments in the ANSI code page, which cannot hold every file name.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide && i < count; ++i)
        arguments.push_back(Utf8(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

void PrepareStandardStreams()
{
    // Writing to a closed pipe or socket is an error here, never a signal; text mode would end
    // the start-up lines in CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::FILE* OpenFile(const std::string& path, const char* mode)
{
    return ::_wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

void PrepareListener(boost::asio::ip::tcp::acceptor& acceptor)
{
    // Windows gives a port back despite lingering connections by itself; its SO_REUSEADDR would
    // instead let a second listener share a port in use, so the port is claimed exclusively.
    const BOOL exclusive = TRUE;
    ::setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
        sizeof exclusive);
}

bool PeerHasLeft(boost::asio::ip::tcp::socket& socket)
{
    const SOCKET handle = socket.native_handle();
    // Winsock has no non-blocking flag per call: look whether a read would return at once, and
    // only then peek at what it would return.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(handle, &readable);
    timeval now { 0, 0 };
    const int ready = ::select(0, &readable, nullptr, nullptr, &now);
    if (ready <= 0)
        return false;
    char byte;
    const int n = ::recv(handle, &byte, 1, MSG_PEEK);
    if (n != SOCKET_ERROR)
        return n == 0;
    const int error = ::WSAGetLastError();
    return error != WSAEWOULDBLOCK && error != WSAEINTR && error != WSAEINPROGRESS;
}

} // namespace orvento::sim
