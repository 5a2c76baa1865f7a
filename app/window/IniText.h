// The settings file's text: "[section]" lines and "key=value" lines, values
// written and read the way Qt's INI settings write them (quoted strings with
// backslash escapes, a comma between the items of a list, "@@" for a
// leading '@'), so that a file an earlier version of the tool saved reads
// back the same. Parsing is a pure function of the bytes: the caller has
// read them, bounded, from a file it has checked.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <map>

struct IniValue {
    QString text;       // the items joined with ", " when there are several
    bool plain = true;  // one string; false: a list or another type ("@Rect(...)")
};

struct IniText {
    std::map<QString, IniValue> values;  // "section/key"; a key before any section alone
    int badLines = 0;                    // neither "[section]", "key=value" nor a comment
};

IniText ParseIni(QByteArrayView bytes);

// Keys "section/key", each value a string; sections and keys in the order of
// the map, as QSettings orders them.
QByteArray FormatIni(const std::map<QString, QString>& values);
