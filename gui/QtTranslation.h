#pragma once

#include <QStringList>

class QTranslator;

namespace orvento {

// Qt's own texts (the standard buttons' "OK", "Cancel" and the edit menus) in Turkish, the
// language of the whole window, whatever the system's language: `translator` loads qtbase_tr.qm
// from the first of `folders` that has it and is installed. False when no folder has the file.
bool InstallQtTranslation(QTranslator& translator, const QStringList& folders);

// Where the program looks: beside the executable (the Windows package ships the file there), then
// Qt's own translations folder (Debian's qt6-translations-l10n).
QStringList QtTranslationFolders();

} // namespace orvento
