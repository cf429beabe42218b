#pragma once

namespace orvento {

// Gives the memory that the program's heap holds free back to the system. A job of megabytes
// takes hundreds of megabytes on its way (the file, its sections, the request, its copies) and
// the C library keeps much of it after it is freed, so a program that rests all day in the tray
// would keep it all day.
void ReturnFreeMemory();

} // namespace orvento
