// The user's own pictures for the window, as dropped on it or chosen in the
// open dialog: files in the order given, a folder as the pictures in it (by
// their suffixes, not its subfolders) in natural order, so that "frame2"
// comes before "frame10".
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "app/pictures/PictureFile.h"

// The pictures the names stand for. Raises Exception naming a folder that
// holds none or a name that is neither a file nor a folder; the pictures
// themselves are not read.
std::vector<PictureFile> OwnPicturesOf(const QStringList& names);

// Every picture checked, in order, before any output is touched; raises the
// first one's PictureError, which names it.
void CheckOwnPictures(const std::vector<PictureFile>& pictures);

// The order of a folder's pictures: numbers in names compared by value.
void SortNaturally(QStringList& names);

// The open dialog's filter: the suffixes of the formats the tool reads.
QString OwnPictureFilter();
