#include "platform/Console.h"

namespace orvento {

void AttachParentConsole()
{
}

} // namespace orvento
