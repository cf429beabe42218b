#pragma once

#include <QString>

namespace orvento {

// birim.ini beside the executable: section Birim maps an item unit name in capitals to the unit
// code the payment recorder expects (ADET=C62).
inline constexpr char UnitCodeFileName[] = "birim.ini";

// The unit code for an item's unit name: the name with a to z in capitals (other letters as
// they are) and trimmed of blanks and control characters is the key; "C62" (piece) when the
// file, the key or its value is missing or empty.
QString LookupUnitCode(const QString& baseFolder, const QString& unitName);

} // namespace orvento
