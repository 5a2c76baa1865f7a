/*
 * Binds the main window's handlers. MethodAddress maps the handler names the description uses to
 * member functions. The radio buttons copy a preset into the preview's bitmap, and the button
 * starts the write.
 */
#include "Main.h"

#include <map>

#include "platform/vcl/Exceptions.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : TForm(parent) {
    setupUi(this);
    Loaded();
}

// The map is built once; an unknown name gives an empty event. The returned callable holds this,
// so it must not outlive the form.
TNotifyEvent TForm1::MethodAddress(const QString& name) {
    using Handler = void (TForm1::*)(TObject*);
    static const std::map<QString, Handler> handlers{
        {QStringLiteral("FormCreate"), &TForm1::FormCreate},
        {QStringLiteral("Button1Click"), &TForm1::Button1Click},
        {QStringLiteral("RadioButton1Click"), &TForm1::RadioButton1Click},
        {QStringLiteral("RadioButton2Click"), &TForm1::RadioButton2Click},
        {QStringLiteral("RadioButton3Click"), &TForm1::RadioButton3Click},
    };
    const auto found = handlers.find(name);
    if (found == handlers.end()) {
        return {};
    }
    return [this, handler = found->second](TObject* sender) { (this->*handler)(sender); };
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
    LoadNextPicture(0);
}

// Index 3 is the preset named "Image4"; the first and third buttons both show index 0, "Image1".
void TForm1::RadioButton2Click(TObject*) {
    LoadNextPicture(3);
}

void TForm1::RadioButton3Click(TObject*) {
    LoadNextPicture(0);
}

// Throws Exception when no component has that name or it holds no graphic, leaving the preview as
// it was.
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
