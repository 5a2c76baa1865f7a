// What a drag carries that the window takes: local files and folders.
#pragma once

#include <QStringList>

class QMimeData;

// The local files and folders; empty when it carries anything else as well.
QStringList LocalFilesOf(const QMimeData& data);
