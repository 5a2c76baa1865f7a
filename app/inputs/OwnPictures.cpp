#include "OwnPictures.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "app/names/LocalNames.h"
#include "app/pictures/NaturalOrder.h"
#include "app/pictures/PictureCheck.h"
#include "platform/vcl/Exceptions.h"

namespace {

// Name filters for the suffixes of the formats the picture readers take.
QStringList PictureNameFilters() {
    QStringList filters;
    for (const QByteArray& suffix : PictureSuffixes()) {
        filters.append(QStringLiteral("*.") + QString::fromLatin1(suffix));
    }
    return filters;
}

void AddFolder(const QString& name, std::vector<PictureFile>& pictures) {
    const QDir folder(name);
    QStringList entries =
        folder.entryList(PictureNameFilters(), QDir::Files | QDir::Readable, QDir::NoSort);
    if (entries.isEmpty()) {
        throw Exception("The folder '" + ShownName(name).toStdString() + "' holds no pictures");
    }
    SortNaturally(entries);
    for (const QString& entry : entries) {
        pictures.push_back(UserPicture(folder.filePath(entry)));
    }
}

}  // namespace

std::vector<PictureFile> OwnPicturesOf(const QStringList& names) {
    std::vector<PictureFile> pictures;
    for (const QString& name : names) {
        if (QFileInfo(name).isDir()) {
            AddFolder(name, pictures);
        } else {
            // A missing or unreadable file is refused by its check, by name.
            pictures.push_back(UserPicture(name));
        }
    }
    return pictures;
}

void CheckOwnPictures(const std::vector<PictureFile>& pictures) {
    for (const PictureFile& picture : pictures) {
        CheckPicture(picture);
    }
}

void SortNaturally(QStringList& names) {
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return NaturalLess(BytesOfName(a), BytesOfName(b));
    });
}

QString OwnPictureFilter() {
    return QStringLiteral("Pictures (%1)").arg(PictureNameFilters().join(u' '));
}
