/*
 * Installs Qt's Turkish base translation from the first folder where loading qtbase_tr succeeds,
 * searching beside the executable before Qt's translations path.
 */
#include "gui/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace orvento {

bool InstallQtTranslation(QTranslator& translator, const QStringList& folders)
{
    // Later folders are not tried once one loads; the result is whether installation succeeded.
    for (const QString& folder : folders)
        if (translator.load(QStringLiteral("qtbase_tr"), folder))
            return QCoreApplication::installTranslator(&translator);
    return false;
}

QStringList QtTranslationFolders()
{
    return { QCoreApplication::applicationDirPath(), QLibraryInfo::path(QLibraryInfo::TranslationsPath) };
}

} // namespace orvento
