// The main window's choices kept from one run to the next.
#include "KeptChoices.h"
#include "Main.h"
#include "writer/AviWriter_Single_Compressed.h"

void TForm1::RestoreSettings() {
    const KeptChoices kept = ReadKeptChoices(UserSettingsPath());
    if (kept.compressor) {
        SetAviWriterCompressorChoice(*kept.compressor);
    }
    if (kept.outputName) {
        Edit1->setText(*kept.outputName);
        Edit1->selectAll();
    }
    if (kept.set) {
        // Runs the button's handler when the set changes, as a click would.
        ButtonOf(*kept.set)->SetChecked(true);
    }
}

void TForm1::KeepSettings() const {
    // While the user's own pictures are chosen, no set is: the one kept stays.
    const bool setChosen =
        RadioButton1->isChecked() || RadioButton2->isChecked() || RadioButton3->isChecked();
    WriteKeptChoices(UserSettingsPath(),
                     KeptChoices{AviWriterCompressorChoice(), Edit1->text(),
                                 setChosen ? std::optional(ChosenSet()) : std::nullopt});
}

void TForm1::closeEvent(QCloseEvent* event) {
    KeepSettings();
    TForm::closeEvent(event);
}

TRadioButton* TForm1::ButtonOf(PresetSet set) const {
    switch (set) {
        case PresetSet::Colour:
            return RadioButton1;
        case PresetSet::BlackAndWhite:
            return RadioButton2;
        case PresetSet::All:
            break;
    }
    return RadioButton3;
}
