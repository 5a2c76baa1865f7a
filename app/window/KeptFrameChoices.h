// The window's frame choices in the settings file's [frames] group: each
// field written as text the person can read (the command line's words for
// the fit and the soundtrack's coding), each checked as it is read; a
// broken one is noted and its default taken, the others stay.
#pragma once

#include <QString>
#include <map>
#include <optional>

#include "IgnoredFields.h"
#include "IniText.h"
#include "app/frames/FrameChoices.h"

// Whether key ("section/key") is one of the [frames] group's.
bool IsFrameChoicesKey(const QString& key);

// The choices the values hold; none when they hold no key of the group.
std::optional<FrameChoices> ReadFrameChoices(const std::map<QString, IniValue>& values,
                                             IgnoredFields& ignored);

// Every field of choices into values, as ReadFrameChoices reads them.
void WriteFrameChoices(const FrameChoices& choices, std::map<QString, QString>& values);
