#pragma once

#include <QString>
#include <QStringList>

namespace orvento {

class OperatorPort;

// A text the device gave us (a sale's numbers, the last invoice number, a payment type's name),
// made fit for one line of a job file or an INI file: CR, LF and NUL each become a blank, so a
// device cannot add or cut lines, keys or sections of the files the back office reads.
QString FileSafeDeviceText(QString text);

// Device texts on their way into the files of one job (its job file, Ayar.ini, odeme.ini): each
// made file-safe and cut to MaxLength characters, so that a device can never make a file larger
// than the program reads back. What was cut is said once, in one log line for the job.
class DeviceTextsForFiles {
public:
    static constexpr qsizetype MaxLength = 1024;

    // The text as written; `where` names it for the log line when it is cut ("FaturaNo").
    QString Fit(const QString& text, const QString& where);
    // The same, for a text whose full form the log shows already (a refusal's code and message):
    // nothing is noted for the log line. `cut` tells whether anything was cut.
    static QString Cut(const QString& text, bool* cut = nullptr);
    // Logs "Cihazdan gelen metin 1024 karakterden uzun; kısaltılarak yazıldı: <where>, ..." when
    // anything was cut, and forgets it.
    void LogCuts(OperatorPort& port, const QString& file);

private:
    QStringList m_cut;
};

} // namespace orvento
