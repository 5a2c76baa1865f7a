/*
 * Gives a drag's URLs as local paths, all or nothing: a single non-local URL empties the list.
 */
#include "Drops.h"

#include <QMimeData>
#include <QUrl>

QStringList LocalFilesOf(const QMimeData& data) {
    QStringList names;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) {
            return {};
        }
        names.append(url.toLocalFile());
    }
    return names;
}
