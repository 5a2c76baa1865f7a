#include "SampleForm.h"

#include "platform/vcl/Exceptions.h"

namespace {

template <typename Control>
Control* Make(QWidget* form, const char* name, const QString& text, QRect geometry) {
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
        setProperty("OnCreate", QStringLiteral("FormCreate"));
    }
    label = Make<TLabel>(this, "Label1", QStringLiteral("Name"), {10, 10, 50, 13});
    edit = Make<TEdit>(this, "Edit1", QStringLiteral("some text"), {10, 30, 150, 21});
    button = Make<TButton>(this, "Button1", QStringLiteral("Press"), {10, 60, 100, 25});
    button->setProperty("OnClick", description.buttonHandler);
    first = Make<TRadioButton>(this, "RadioButton1", QStringLiteral("First"), {10, 90, 100, 17});
    second =
        Make<TRadioButton>(this, "RadioButton2", QStringLiteral("&Second"), {10, 110, 100, 17});
    third = Make<TRadioButton>(this, "RadioButton3", QStringLiteral("Third"), {10, 130, 100, 17});
    for (TRadioButton* radio : {first, second, third}) {
        radio->setProperty("OnClick", QStringLiteral("RadioClick"));
    }
    Loaded();
}

TNotifyEvent SampleForm::MethodAddress(const QString& name) {
    if (name == QLatin1String("ButtonClick")) {
        return [this](TObject* sender) {
            calls << sender->objectName();
            if (!buttonError.empty()) {
                throw Exception(buttonError);
            }
        };
    }
    if (name == QLatin1String("RadioClick")) {
        return [this](TObject* sender) {
            QString states;
            for (TRadioButton* radio : {first, second, third}) {
                states += radio->Checked() ? u'1' : u'0';
            }
            calls << sender->objectName() + u' ' + states;
            if (!radioError.empty()) {
                throw Exception(radioError);
            }
        };
    }
    if (name == QLatin1String("FormCreate") && description_.onCreate) {
        return [this](TObject*) { description_.onCreate(*this); };
    }
    return {};
}
