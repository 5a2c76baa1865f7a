// A picture to read: a file the user named, or one of the embedded presets.
#pragma once

#include <QString>
#include <string>

struct PictureFile {
    QString path;           // what to open (":/..." for an embedded preset)
    QString name;           // as the user gave it, for messages
    std::string localPath;  // path in the file system's encoding; empty when embedded

    bool Embedded() const { return localPath.empty(); }
};

// A file the user named. Paths are taken literally: one that begins with ':'
// is a file in the working folder, never an embedded resource.
PictureFile UserPicture(const QString& argument);
PictureFile EmbeddedPicture(const QString& resource);
