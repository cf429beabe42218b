#include "platform/SharedIniFile.h"

#include "platform/Error.h"
#include "platform/TextRules.h"
#include "platform/WindowsApi.h"

namespace orvento {

QString SharedIniFile::ReadString(const QString& section, const QString& key, const QString& fallback) const
{
    wchar_t value[MaxValueLength + 1] = {};
    const DWORD size = GetPrivateProfileStringW(section.toStdWString().c_str(), key.toStdWString().c_str(),
        fallback.toStdWString().c_str(), value, MaxValueLength + 1, NativePath(m_path).c_str());
    return QString::fromWCharArray(value, static_cast<qsizetype>(size));
}

void SharedIniFile::WriteString(const QString& section, const QString& key, const QString& value) const
{
    auto refuse = [&](const QString& cause) {
        throw Error(QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(m_path))
            .WithCause(QStringLiteral("Neden: ") + cause);
    };
    // A line break would end the line early and let the rest of the text stand as lines of its
    // own, sections included.
    if (BreaksLine(section) || BreaksLine(key) || BreaksLine(value))
        refuse(QStringLiteral("A section name, key or value holds a line break or a NUL character"));
    if (!WritePrivateProfileStringW(section.toStdWString().c_str(), key.toStdWString().c_str(),
            value.toStdWString().c_str(), NativePath(m_path).c_str()))
        refuse(WindowsErrorText(GetLastError()));
}

} // namespace orvento
