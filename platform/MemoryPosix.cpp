#include "platform/Memory.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orvento {

void ReturnFreeMemory()
{
#if defined(__GLIBC__)
    // glibc returns only the top of its heap by itself, and raises its threshold for mapping
    // large blocks of their own after one is freed, so the next large job's blocks stay too.
    malloc_trim(0);
#endif
}

} // namespace orvento
