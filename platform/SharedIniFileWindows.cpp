#include "platform/SharedIniFile.h"

#include "platform/Error.h"
#include "platform/TextRules.h"
#include "platform/WindowsApi.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cwchar>
#include <vector>

namespace orvento {

QString SharedIniFile::ReadString(const QString& section, const QString& key, const QString& fallback) const
{
    wchar_t value[MaxValueLength + 1] = {};
    const DWORD size = GetPrivateProfileStringW(section.toStdWString().c_str(), key.toStdWString().c_str(),
        fallback.toStdWString().c_str(), value, MaxValueLength + 1, NativePath(m_path).c_str());
    return QString::fromWCharArray(value, static_cast<qsizetype>(size));
}

namespace {

[[noreturn]] void Refuse(const QString& path, const QString& cause)
{
    throw Error(QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(path))
        .WithCause(QStringLiteral("Neden: ") + cause);
}

QString BreakText()
{
    return QStringLiteral("A section name, key or value holds a line break or a NUL character");
}

// A key as the system's routines match keys: blanks around it ignored, ASCII letters folded.
QString FoldedKey(QStringView key)
{
    QString folded = TrimBlanksAndTabs(key).toString();
    for (QChar& c : folded)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return folded;
}

} // namespace

void SharedIniFile::WriteString(const QString& section, const QString& key, const QString& value) const
{
    auto refuse = [&](const QString& cause) { Refuse(m_path, cause); };
    // A line break would end the line early and let the rest of the text stand as lines of its
    // own, sections included.
    if (BreaksLine(section) || BreaksLine(key) || BreaksLine(value))
        refuse(BreakText());
    if (!WritePrivateProfileStringW(section.toStdWString().c_str(), key.toStdWString().c_str(),
            value.toStdWString().c_str(), NativePath(m_path).c_str()))
        refuse(WindowsErrorText(GetLastError()));
}

// Through the system's routines, as every write of this file: they keep its code page (ANSI, or
// UTF-16 when the back office made it so), which the back office reads it in. Key by key they
// would read and rewrite the whole file for every key; the section is read once, changed here
// and written back in one call.
void SharedIniFile::WriteStrings(const QString& section, const Entries& entries) const
{
    if (entries.empty())
        return;
    const bool breaks = BreaksLine(section)
        || std::any_of(entries.begin(), entries.end(),
            [](const auto& entry) { return BreaksLine(entry.first) || BreaksLine(entry.second); });
    if (breaks)
        Refuse(m_path, BreakText());
    const std::wstring file = NativePath(m_path);
    const std::wstring name = section.toStdWString();

    // The section's lines as the system gives them, each ended by a NUL; a buffer too small comes
    // back filled to two characters short of its size.
    std::vector<wchar_t> buffer(1 << 15);
    DWORD size = 0;
    for (;;) {
        size = GetPrivateProfileSectionW(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
        if (size + 2 < buffer.size())
            break;
        if (buffer.size() >= (size_t(1) << 26))
            Refuse(m_path, WindowsErrorText(ERROR_INSUFFICIENT_BUFFER));
        buffer.resize(buffer.size() * 2);
    }
    QStringList lines;
    for (DWORD at = 0; at < size;) {
        const size_t length = std::wcslen(buffer.data() + at);
        lines.append(QString::fromWCharArray(buffer.data() + at, static_cast<qsizetype>(length)));
        at += static_cast<DWORD>(length) + 1;
    }

    // The first line of each key is the one a write replaces; a new key goes after the last line.
    QHash<QString, qsizetype> keys;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf(u'=');
        if (eq < 0)
            continue;
        const QString folded = FoldedKey(QStringView(lines[i]).left(eq));
        if (!keys.contains(folded))
            keys.insert(folded, i);
    }
    for (const auto& [key, value] : entries) {
        const QString line = key + u'=' + value;
        const QString folded = FoldedKey(key);
        if (const auto found = keys.constFind(folded); found != keys.constEnd()) {
            lines[*found] = line;
        } else {
            keys.insert(folded, lines.size());
            lines.append(line);
        }
    }

    std::wstring data;
    for (const QString& line : lines) {
        data += line.toStdWString();
        data += L'\0';
    }
    data += L'\0';
    if (!WritePrivateProfileSectionW(name.c_str(), data.c_str(), file.c_str()))
        Refuse(m_path, WindowsErrorText(GetLastError()));
}

} // namespace orvento
