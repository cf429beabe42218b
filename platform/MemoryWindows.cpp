#include "platform/Memory.h"

namespace orvento {

void ReturnFreeMemory()
{
    // Windows' heap gives blocks of more than half a megabyte memory of their own and returns it
    // to the system when they are freed: nothing large stays behind.
}

} // namespace orvento
