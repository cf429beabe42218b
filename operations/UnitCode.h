#pragma once

#include <QString>

namespace orvento {

// birim.ini beside the executable: section Birim maps an item unit name in capitals to the unit
// code the payment recorder expects (ADET=C62).
inline constexpr char UnitCodeFileName[] = "birim.ini";

// How an item's unit name found its unit code.
struct UnitLookup {
    enum class Match {
        Usual, // the name with a to z in capitals ("kg" -> KG)
        Turkish, // the name in Turkish capitals, tried when the usual key is missing ("kilo" -> KİLO)
        None, // no key, or an empty name: sent as C62 (piece)
    };
    QString Code;
    Match Matched = Match::None;
    QString UsualKey; // the first key tried: a to z in capitals, other letters as they are, trimmed
    QString TurkishKey; // the second, when it differs from the first; empty otherwise
};

// The unit code for an item's unit name. The key is first the name with a to z in capitals (other
// letters as they are) and trimmed of blanks and control characters; when birim.ini has no value
// for it, the name in Turkish capitals (i -> İ, ı -> I), so that "kilo" finds KİLO. "C62" (piece)
// when the file, both keys or their values are missing or empty.
UnitLookup FindUnitCode(const QString& baseFolder, const QString& unitName);
inline QString LookupUnitCode(const QString& baseFolder, const QString& unitName)
{
    return FindUnitCode(baseFolder, unitName).Code;
}

} // namespace orvento
