// File names as the system keeps them: bytes, which need not be UTF-8. A
// name travels through the program as a QString in which every byte that is
// not part of valid UTF-8 stands as one lone surrogate (U+DC80 + the byte),
// so that it goes back to exactly the bytes it came from; where a name is
// shown, those bytes appear as \xHH.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The name of bytes; never loses one.
QString NameFromBytes(QByteArrayView bytes);

// The bytes of a name made by NameFromBytes (or any text: it is UTF-8).
QByteArray BytesOfName(const QString& name);

// The text with every byte that is not valid UTF-8 written as \xHH, for
// messages.
QString ShownName(const QString& name);
