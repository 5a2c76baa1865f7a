// A small form built in code the way a description builds one: an edit box,
// a button and three radio buttons, with handlers that log their calls.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"

class SampleForm;

struct SampleDescription {
    std::function<void(SampleForm&)> onCreate;  // bound as OnCreate when set
};

class SampleForm : public TForm {
  public:
    explicit SampleForm(const SampleDescription& description = {});

    TLabel* label;
    TEdit* edit;
    TButton* button;
    TRadioButton* first;
    TRadioButton* second;  // caption "&Second": Alt+S
    TRadioButton* third;

    // One entry per handler call: the sender's name, and for radio buttons
    // the checked state of all three as the handler saw it ("RadioButton2 010").
    QStringList calls;
    // Makes the button's handler fail with this message when not empty.
    std::string buttonError;
    // The same for the radio buttons' handler.
    std::string radioError;

  private:
    void ButtonClick(TObject* sender);
    void RadioClick(TObject* sender);

    SampleDescription description_;
};
