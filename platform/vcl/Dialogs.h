// The toolkit's simple message dialog.
#pragma once

#include <QString>

// Shows message unchanged in a modal box captioned with the application
// title, without an icon, centred on the screen, with one OK button that
// Enter and Escape both press. Returns when the box is closed.
void ShowMessage(const QString& message);
