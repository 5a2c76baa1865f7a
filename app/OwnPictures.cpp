#include "OwnPictures.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "app/LocalNames.h"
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

// The length of the run of digits at text[from].
qsizetype DigitRun(const QString& text, qsizetype from) {
    qsizetype end = from;
    while (end < text.size() && text[end].isDigit()) {
        ++end;
    }
    return end - from;
}

// Runs of digits compare by their value (leading zeros ignored), the rest
// character by character without regard to letter case.
int NaturalCompare(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const qsizetype aDigits = DigitRun(a, i);
        const qsizetype bDigits = DigitRun(b, j);
        if (aDigits > 0 && bDigits > 0) {
            QStringView x = QStringView(a).mid(i, aDigits);
            QStringView y = QStringView(b).mid(j, bDigits);
            while (x.size() > 1 && x.front() == u'0') {
                x = x.mid(1);
            }
            while (y.size() > 1 && y.front() == u'0') {
                y = y.mid(1);
            }
            if (x.size() != y.size()) {
                return x.size() < y.size() ? -1 : 1;
            }
            if (const int order = x.compare(y); order != 0) {
                return order;
            }
            i += aDigits;
            j += bDigits;
            continue;
        }
        const QChar p = a[i].toCaseFolded();
        const QChar q = b[j].toCaseFolded();
        if (p != q) {
            return p < q ? -1 : 1;
        }
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    // Equal but for letter case or leading zeros: a fixed order all the same.
    return a.compare(b);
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
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return NaturalCompare(a, b) < 0; });
}

QString OwnPictureFilter() {
    return QStringLiteral("Pictures (%1)").arg(PictureNameFilters().join(u' '));
}
