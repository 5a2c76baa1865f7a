// The main window: the controls laid down in resources/Main.ui, the preset
// pictures and the preview, the handlers bound by the description, the
// write command, the choices kept across runs and the user's own pictures.
// The work is done in named helpers: WindowWrite (the write on the frame
// path), KeptChoices (the settings file), FrameChoicesDialog (the frame
// choices), app/inputs (the pictures).
#pragma once

#include <QStringList>
#include <memory>

#include "app/frames/Clock.h"
#include "app/frames/FrameChoices.h"
#include "app/inputs/PictureList.h"
#include "app/inputs/Presets.h"
#include "platform/vcl/Forms.h"
#include "ui_Main.h"

class OwnPicturesNote;

class TForm1 : public TForm, public Ui_TForm1 {
    Q_OBJECT

  public:
    explicit TForm1(QWidget* parent = nullptr);

    void FormCreate(TObject* Sender);
    void Button1Click(TObject* Sender);
    void RadioButton1Click(TObject* Sender);
    void RadioButton2Click(TObject* Sender);
    void RadioButton3Click(TObject* Sender);

    // Copies preset index (0 to 5) into the preview's one bitmap.
    void LoadNextPicture(int index);
    void WriteImagesToAvi();

    // The choices of the last run put back (app/KeptChoices.h): the
    // compressor with its settings, the output name and the set.
    void RestoreSettings();
    // Keeps the choices as they are now for the next run.
    void KeepSettings() const;

    // Files and folders of pictures (app/OwnPictures.h) become what the
    // button writes, in place of the preset set, once every one of them has
    // passed its check; the preview shows the first, a note on it says how
    // many, and no radio button is selected until one is chosen again.
    // Raises the first refusal, which names the picture; nothing changes then.
    void ChooseOwnPictures(const QStringList& names);
    // Ctrl+O: the open dialog for several pictures.
    void OpenOwnPictures();
    int OwnPictureCount() const {
        return ownPictures_ ? static_cast<int>(ownPictures_->Size()) : 0;
    }
    const PictureList* OwnPictures() const { return ownPictures_.get(); }

    // How the user's own pictures become frames (the preset sets are always
    // written as they are). A new order orders the pictures chosen again;
    // should one of them have gone, that raises, naming it, and they stay
    // as they were.
    const FrameChoices& OwnPictureChoices() const { return ownPictureChoices_; }
    void SetOwnPictureChoices(const FrameChoices& choices);
    // Ctrl+Shift+F, or the preview's context menu: the "Frame Choices"
    // dialog; OK applies what it shows, Cancel keeps what was.
    void EditFrameChoices();

    // The clock the writes go by: when their progress dialog shows, how
    // often the window takes its events meanwhile (tests set it).
    void SetWriteClock(const Clock& clock) { writeClock_ = &clock; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // The set the radio buttons choose: "All Images" is whatever is neither
    // of the first two.
    PresetSet ChosenSet() const;
    void ShowFirstPictureOf(PresetSet set);
    TRadioButton* ButtonOf(PresetSet set) const;
    void AddOwnPicturesChooser();
    void AddFrameChoicesChooser();
    void ForgetOwnPictures();
    void ShowOwnPicturesNote();

    bool writing_ = false;                            // a write command is running
    std::shared_ptr<const PictureList> ownPictures_;  // none while a preset set is chosen
    QStringList ownNames_;                            // as dropped, opened or named
    FrameChoices ownPictureChoices_;                  // how they become frames
    const Clock* writeClock_ = &SteadyClock();
    OwnPicturesNote* ownNote_ = nullptr;  // on the preview, owned by it
};

extern TForm1* Form1;
