// The modal "Frame Choices" dialog: how the user's own pictures become
// frames (the frame size, the fit, how long each picture shows, the
// background, the EXIF orientation, the order) and the soundtrack beside
// them. Laid out in FrameChoicesDialog.ui. It edits a copy: the caller
// takes Chosen() once the dialog is accepted.
#pragma once

#include <QColor>
#include <QDialog>
#include <QKeySequence>
#include <memory>

#include "app/frames/FrameChoices.h"

namespace Ui {
class FrameChoicesDialog;
}

// The window's shortcut for the dialog. Not Ctrl+E: on X11 a line edit takes
// that (the end of the line), and the output name's field has the focus.
inline QKeySequence FrameChoicesShortcut() {
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F);
}

class FrameChoicesDialog : public QDialog {
    Q_OBJECT

  public:
    FrameChoicesDialog(const FrameChoices& choices, QWidget* parent);
    ~FrameChoicesDialog() override;

    // The choices the dialog opened on, as the controls now say.
    FrameChoices Chosen() const;

  private:
    void SetUpControls();
    void ConnectControls();
    void Show(const FrameChoices& choices);
    void ShowColour(QColor colour);
    void OnSizeKindChosen();
    void OnPickColour();
    void OnColourNameEdited();
    void OnChooseSoundFile();
    void OnRestoreDefaults();
    void UpdateEnabledControls();

    FrameChoices opened_;
    QColor colour_;           // the background the controls show
    bool fitChosen_ = false;  // the user picked the fit in this dialog
    std::unique_ptr<Ui::FrameChoicesDialog> ui_;
};
