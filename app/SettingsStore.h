#pragma once

#include "platform/IniFile.h"

#include <QString>

#include <optional>

namespace orvento {

class OperatorPort;

// The three settings fields of the operator window. Their texts are the single source of the
// device address and serial number of every request, and they are saved under these very names.
struct DeviceFields {
    QString eATKodu; // device serial number
    QString cbPort; // device TCP port
    QString eIpAdres; // device IP address

    bool operator==(const DeviceFields&) const = default;
};

// Ayar.ini beside the executable: the device address the operator or the back office last used,
// and the number of the last invoice.
class SettingsStore {
public:
    static constexpr auto FileName = "Ayar.ini";
    static constexpr auto DeviceSection = "Device";

    explicit SettingsStore(const QString& path)
        : m_ini(path)
    {
    }

    const QString& Path() const { return m_ini.Path(); }

    // Writes one key and flushes it before returning, unless the file already holds it exactly
    // so (then the file is left untouched); throws Error("Unable to write to <file>") with the
    // reason as a cause line for the log.
    void SaveSetting(const QString& key, const QString& value, const QString& section) const;
    // A note that nothing reads back (the last invoice number) waits here until WriteNote: a
    // burst of sales writes Ayar.ini once, at its end, instead of once a sale. Reads of this
    // store see it at once. A later note of the same key takes its place; SaveSetting of the
    // same key drops it.
    void SaveNote(const QString& key, const QString& value, const QString& section) const;
    // Writes the waiting note, if any: its content reaches the disk before it replaces the file,
    // so the file is never torn, but the replacement itself is left to the system, saving a wait
    // on the disk; a power cut just after may bring back the file as it was before, note and
    // all. Throws as SaveSetting does, and the note waits on.
    void WriteNote() const;
    bool NoteWaiting() const { return m_note.has_value(); }
    QString LoadSetting(const QString& key, const QString& fallback, const QString& section) const;

    // One reading of the file, for an operation that loads and saves several keys: a request
    // reads Ayar.ini once, and the next request reads it again, edits made in between included.
    IniFile::Contents Read() const { return m_ini.Read(); }
    QString LoadSetting(
        const IniFile::Contents& contents, const QString& key, const QString& fallback, const QString& section) const;

    DeviceFields LoadDeviceFields() const;
    // The window's start: the device fields, and one log line when the file is there but cannot
    // be read, so the operator knows why the defaults are shown.
    DeviceFields LoadAtStart(OperatorPort& port) const;
    void SaveDeviceFields(const DeviceFields& fields) const;
    // The same with the file as `contents` holds it (read just before), which then holds the
    // file as saved.
    void SaveDeviceFields(const DeviceFields& fields, IniFile::Contents& contents) const;

private:
    DeviceFields LoadDeviceFields(const IniFile::Contents& contents) const;
    bool IsNote(const QString& key, const QString& section) const;

    struct Note {
        QString Section;
        QString Key;
        QString Value;
    };

    IniFile m_ini;
    mutable std::optional<Note> m_note;
};

} // namespace orvento
