/*
 * Turns the window's picture names into a PictureList by the command line's argument rules,
 * reporting input failures and an empty result as Exception messages; it also checks each picture
 * and builds the open dialog's suffix filter.
 */
#include "OwnPictures.h"

#include "PictureInputs.h"
#include "app/names/LocalNames.h"
#include "app/pictures/PictureCheck.h"
#include "platform/vcl/Exceptions.h"

PictureList OwnPicturesOf(const QStringList& names, PictureOrder order) {
    PictureList pictures;
    InputRules rules;
    rules.order = order;
    try {
        AddArguments(pictures, names, rules);
    } catch (const InputFailure& failure) {
        throw Exception(ShownName(failure.message).toStdString());
    }
    // Every name that is not a folder is taken as a picture: only folders
    // can give none.
    if (pictures.Empty()) {
        // One name gives a message naming that folder; several names share one message, since no
        // single folder is singled out.
        const QString message =
            names.size() == 1
                ? QStringLiteral("The folder '%1' holds no pictures").arg(ShownName(names[0]))
                : QStringLiteral("The folders given hold no pictures");
        throw Exception(message.toStdString());
    }
    return pictures;
}

void CheckOwnPictures(const PictureList& pictures) {
    for (std::size_t i = 0; i < pictures.Size(); ++i) {
        CheckPicture(pictures.At(i));
    }
}

QString OwnPictureFilter() {
    QStringList filters;
    for (const QByteArray& suffix : PictureSuffixes()) {
        filters.append(QStringLiteral("*.") + QString::fromLatin1(suffix));
    }
    return QStringLiteral("Pictures (%1)").arg(filters.join(u' '));
}
