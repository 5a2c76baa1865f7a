/*
 * Builds SampleForm's controls in code. Make creates each control as a child of the form, then
 * names, captions and places it. The constructor sets the size and font properties and binds
 * OnCreate only when the description has a callback. It wires the button and the three radio
 * buttons to logging handlers and calls Loaded() once every control exists. Each handler appends
 * its entry to calls before throwing when its error string is set.
 */
#include "SampleForm.h"

#include "platform/vcl/Exceptions.h"

namespace {

template <typename Control>
Control* Make(QWidget* form, const char* name, const QString& text, QRect geometry) {
    // The form, as Qt parent, deletes the control with itself.
    auto* control = new Control(form);  // owned by form, as uic does it
    control->setObjectName(QString::fromLatin1(name));
    control->setText(text);
    control->setGeometry(geometry);
    return control;
}

}  // namespace

SampleForm::SampleForm(const SampleDescription& description) : description_(description) {
    resize(300, 200);
    setProperty("FontName", QStringLiteral("Tahoma"));
    setProperty("FontHeight", -11);
    if (description.onCreate) {
        // Calls through the stored description_ copy, so the callback need not outlive the
        // constructor's argument.
        OnCreate = [this](TObject*) { description_.onCreate(*this); };
    }
    label = Make<TLabel>(this, "Label1", QStringLiteral("Name"), {10, 10, 50, 13});
    edit = Make<TEdit>(this, "Edit1", QStringLiteral("some text"), {10, 30, 150, 21});
    button = Make<TButton>(this, "Button1", QStringLiteral("Press"), {10, 60, 100, 25});
    button->OnClick = Handler(this, &SampleForm::ButtonClick);
    first = Make<TRadioButton>(this, "RadioButton1", QStringLiteral("First"), {10, 90, 100, 17});
    second =
        Make<TRadioButton>(this, "RadioButton2", QStringLiteral("&Second"), {10, 110, 100, 17});
    third = Make<TRadioButton>(this, "RadioButton3", QStringLiteral("Third"), {10, 130, 100, 17});
    for (TRadioButton* radio : {first, second, third}) {
        radio->OnClick = Handler(this, &SampleForm::RadioClick);
    }
    Loaded();
}

void SampleForm::ButtonClick(TObject* sender) {
    // The call is logged before the throw, so a failing click still appears in calls.
    calls << sender->objectName();
    if (!buttonError.empty()) {
        throw Exception(buttonError);
    }
}

void SampleForm::RadioClick(TObject* sender) {
    QString states;
    for (TRadioButton* radio : {first, second, third}) {
        // One character per radio button, in first, second, third order. For example "010" when
        // only the second is checked.
        states += radio->Checked() ? u'1' : u'0';
    }
    calls << sender->objectName() + u' ' + states;
    if (!radioError.empty()) {
        throw Exception(radioError);
    }
}
