#include "PictureFile.h"

#include <QFile>

PictureFile UserPicture(const QString& argument) {
    // Qt reads names beginning with ':' from its resources.
    const QString path = argument.startsWith(u':') ? QStringLiteral("./") + argument : argument;
    return {path, argument, QFile::encodeName(path).toStdString()};
}

PictureFile EmbeddedPicture(const QString& resource) {
    return {resource, resource, {}};
}
