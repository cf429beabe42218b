#pragma once

#include <QString>

#include <optional>

namespace orvento {

class JobFile;

// A file written in place by a back office that writes key by key (the Windows INI routines) is a
// whole job only once it holds what every job names: IP, Port, SeriNo and Tip in [YazarKasa]; a sale
// also AltToplam in [Fis], eSenaryo in [Musteri] and at least one item section with Miktar and
// Fiyat; a cancel also its SatisNo. The first key still missing, as "[Section] Key" (an item as
// "[1] Miktar, Fiyat"), or nullopt when the file holds them all. Values may be empty: a key that is
// there was written.
std::optional<QString> MissingFromJob(const JobFile& job);

} // namespace orvento
