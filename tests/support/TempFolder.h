/*
 * Wraps a QTemporaryDir for one test and writes or reads files inside it by relative name.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace orvento::test {

// A temporary folder for one test, removed afterwards, with small helpers for its files.
class TempFolder {
public:
    QString Path() const { return m_dir.path(); }
    QString File(const QString& name) const { return m_dir.filePath(name); }

    QString Write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = File(name);
        // Makes the parent folders, so a name such as "log/x.log" works in a fresh folder.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A short write counts as a failure as well.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write test file " + path.toStdString());
        return path;
    }

    QByteArray Read(const QString& name) const
    {
        QFile file(File(name));
        // A missing or unreadable file reads as empty, just like an empty file.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

private:
    QTemporaryDir m_dir;
};

} // namespace orvento::test
