// The box that closes every write from the window: its fixed text says
// whether the file was written; when it was not, the writer's reason (the
// library's or the system's message, naming the file) is the box's detailed
// text (the writer has logged it). No reason after a choice the user made himself,
// such as cancelling the compression dialog.
#pragma once

#include <QString>

void ShowWriteResult(bool saved, const QString& reason);
