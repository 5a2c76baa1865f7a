// The user's own pictures for the window, as dropped on it, chosen in the
// open dialog or named when it starts: each name is taken as the command
// line takes a picture argument (PictureInputs.h): a file as it is, a
// folder as the pictures in it (by their suffixes, not its subfolders) in
// natural order, so that "frame2" comes before "frame10".
#pragma once

#include <QString>
#include <QStringList>

#include "PictureList.h"
#include "PictureOrder.h"

// The pictures the names stand for, in order (a folder's pictures and the
// names that are no folder ordered as order says, PictureOrder.h). Raises
// Exception when they give none, or a folder cannot be read; the pictures
// themselves are not read, but for their times.
PictureList OwnPicturesOf(const QStringList& names, PictureOrder order = PictureOrder::Name);

// Every picture checked, in order, before any output is touched; raises the
// first one's PictureError, which names it.
void CheckOwnPictures(const PictureList& pictures);

// The open dialog's filter: the suffixes of the formats the tool reads.
QString OwnPictureFilter();
