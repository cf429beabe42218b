#pragma once

namespace orvento {

// The program is a window program on Windows: started from a console, it has none of its own and
// its command-line output would go nowhere. This attaches it to the console it was started from
// (unless its output is already redirected to a file or a pipe). Nothing to do elsewhere.
void AttachParentConsole();

} // namespace orvento
