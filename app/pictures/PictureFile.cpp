#include "PictureFile.h"

#include "app/names/LocalNames.h"

PictureFile UserPicture(const QString& argument) {
    // Qt reads names beginning with ':' from its resources.
    const QString path = argument.startsWith(u':') ? QStringLiteral("./") + argument : argument;
    return {path, argument, BytesOfName(path).toStdString()};
}

PictureFile EmbeddedPicture(const QString& resource) {
    return {resource, resource, {}};
}
