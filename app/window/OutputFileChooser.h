// A save dialog for the output name, offered inside the name field itself
// (an icon at its end) and by Ctrl+Shift+S, so that the window gains no
// control and the field keeps taking a typed name as before.
#pragma once

class QAction;
class QLineEdit;

// Adds the action to field; the dialog opens on the field's name and, when
// confirmed, puts the chosen name into the field. Returns the action, owned
// by field.
QAction* AddOutputFileChooser(QLineEdit& field);
