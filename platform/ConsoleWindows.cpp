#include "platform/Console.h"

#include "platform/WindowsApi.h"

#include <cstdio>

namespace orvento {

void AttachParentConsole()
{
    // Output redirected by the caller already reaches its file or pipe.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return; // started from Explorer: there is no console to write to
    SetConsoleOutputCP(CP_UTF8);
    // The C streams of a window program lead nowhere until they are opened on the console.
    if (!std::freopen("CONOUT$", "w", stdout) || !std::freopen("CONOUT$", "w", stderr))
        FreeConsole();
}

} // namespace orvento
