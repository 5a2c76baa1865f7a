// The settings file as bytes, read and saved as outside input: only a
// regular file (or a link to one) is read, never more than a settings file
// may hold, without waiting on a FIFO or opening a device; a save goes to a
// new file beside the old one that is renamed over it when complete, only
// where the old one is a regular file or absent, so that a device, FIFO or
// socket of that name, or behind a link of that name, is never touched.
#pragma once

#include <QByteArray>
#include <QString>

// What a settings file may hold: a saved one is a few hundred bytes.
inline constexpr qint64 kLargestSettingsFile = 64 * 1024;

struct SettingsBytes {
    QByteArray bytes;  // empty when the file is absent or cannot be used
    QString problem;   // why it cannot be used; empty when it can (or is absent)
};

SettingsBytes ReadSettingsFile(const QString& path);

// Empty when saved; else why not, with nothing changed.
QString SaveSettingsFile(const QString& path, const QByteArray& bytes);
