// The window's frame choices in the settings file's [frames] group: each
// field away from its default written as text a person can read (the
// command line's words for the fit, the order and the soundtrack's coding;
// a size as "640x480", "640x" or "x480"), each checked as it is read; an
// absent one has its default, a broken one is noted and has its default,
// the others stay.
#pragma once

#include <QColor>
#include <QString>
#include <map>
#include <optional>

#include "IgnoredFields.h"
#include "IniText.h"
#include "app/frames/FrameChoices.h"

// A background as the command line's --background takes it: a colour name
// (white, darkslategray) or #rgb or #rrggbb; none for anything else (a
// colour with transparency among them).
std::optional<QRgb> BackgroundNamed(const QString& text);

// Whether key ("section/key") is one of the [frames] group's.
bool IsFrameChoicesKey(const QString& key);

// The choices the values hold; none when they hold no key of the group.
std::optional<FrameChoices> ReadFrameChoices(const std::map<QString, IniValue>& values,
                                             IgnoredFields& ignored);

// The fields of choices away from their defaults into values, as
// ReadFrameChoices reads them.
void WriteFrameChoices(const FrameChoices& choices, std::map<QString, QString>& values);

// Whether every field of choices has its default: nothing is written.
bool AtTheirDefaults(const FrameChoices& choices);
