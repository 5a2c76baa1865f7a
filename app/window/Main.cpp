#include "Main.h"

#include "OutputFileChooser.h"
#include "platform/vcl/Exceptions.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : TForm(parent) {
    setupUi(this);
    OnCreate = Handler(this, &TForm1::FormCreate);
    Button1->OnClick = Handler(this, &TForm1::Button1Click);
    RadioButton1->OnClick = Handler(this, &TForm1::RadioButton1Click);
    RadioButton2->OnClick = Handler(this, &TForm1::RadioButton2Click);
    RadioButton3->OnClick = Handler(this, &TForm1::RadioButton3Click);
    AddOutputFileChooser(*Edit1);
    AddOwnPicturesChooser();
    Loaded();
}

void TForm1::FormCreate(TObject*) {
    // Selecting the button runs its click handler, which fills the preview.
    RadioButton1->SetChecked(true);
    SetCaption(QStringLiteral("AVI Compressed File Writer by Tolvaran"));
}

void TForm1::Button1Click(TObject*) {
    WriteImagesToAvi();
}

void TForm1::RadioButton1Click(TObject*) {
    ShowFirstPictureOf(PresetSet::Colour);
}

void TForm1::RadioButton2Click(TObject*) {
    ShowFirstPictureOf(PresetSet::BlackAndWhite);
}

void TForm1::RadioButton3Click(TObject*) {
    ShowFirstPictureOf(PresetSet::All);
}

PresetSet TForm1::ChosenSet() const {
    if (RadioButton1->Checked()) {
        return PresetSet::Colour;
    }
    if (RadioButton2->Checked()) {
        return PresetSet::BlackAndWhite;
    }
    return PresetSet::All;
}

void TForm1::ShowFirstPictureOf(PresetSet set) {
    // A preset set chosen again replaces the user's own pictures.
    ForgetOwnPictures();
    LoadNextPicture(RangeOf(set).first);
}

void TForm1::LoadNextPicture(int index) {
    const QString name = QStringLiteral("Image%1").arg(index + 1);
    auto* preset = qobject_cast<TImage*>(FindComponent(name));
    if (preset == nullptr || preset->Picture().Graphic() == nullptr) {
        throw Exception("No preset picture " + name.toStdString());
    }
    // Copied into the preview's bitmap in place: whoever holds that bitmap
    // (the writer during a write) sees the new picture.
    TargetImage->Picture().Bitmap()->Assign(*preset->Picture().Graphic());
    TargetImage->update();
}
