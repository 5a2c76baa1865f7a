// The main window: the controls laid down in resources/Main.ui, the preset
// pictures and the preview, and the handlers bound by the description.
#pragma once

#include "app/Presets.h"
#include "platform/vcl/Forms.h"
#include "ui_Main.h"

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

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // The set the radio buttons choose: "All Images" is whatever is neither
    // of the first two.
    PresetSet ChosenSet() const;
    void ShowFirstPictureOf(PresetSet set);
    TRadioButton* ButtonOf(PresetSet set) const;

    bool writing_ = false;  // a write command is running
};

extern TForm1* Form1;
