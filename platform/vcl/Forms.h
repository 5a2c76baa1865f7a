// The application object and the form base class on Qt: start-up, the main
// window, the message loop, and the guard that catches every error leaving an
// event handler and shows it in the error box. Qt does not carry exceptions
// through its event loop, so no handler is ever called except through
// RunEventHandler.
#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/win/WinTypes.h"

// A window built from a form description. The derived class runs the
// description's setupUi, binds its handlers (OnCreate here, OnClick on its
// buttons) and then calls Loaded(), which reads what the description states
// beyond plain Qt properties:
//   on the form:     FontName, FontHeight (negative: character height in
//                    pixels)
//   on an image:     Picture (resource path of a BMP file)
// and then runs OnCreate.
class TForm : public QWidget {
    Q_OBJECT

  public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }

    // The first component the form owns whose name equals name with letter
    // case ignored, in creation order; nullptr when there is none.
    QObject* FindComponent(const QString& name) const;

    // The window's system handle.
    HWND Handle() const;

    // Runs once, at the end of Loaded(), through the error guard.
    TNotifyEvent OnCreate;

  protected:
    // Finishes the description: font and pictures, then runs OnCreate
    // through the error guard.
    void Loaded();

    // A handler that calls method of form, for binding.
    template <typename Form>
    static TNotifyEvent Handler(Form* form, void (Form::*method)(TObject*)) {
        return [form, method](TObject* sender) { (form->*method)(sender); };
    }

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void ApplyFont();
    void LoadPictures();

    bool placed_ = false;
};

// Shows the error box for an error: caption and text.
using TErrorBox = std::function<void(const QString& caption, const QString& text)>;

class TApplication {
  public:
    // Creates the Qt application and fixes the title from the executable's
    // file name. Exactly one exists; it is reachable as Application.
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Readies the application for its forms. Nothing is left for it to do
    // before they are built: the icon (the resource ":/icon.png" when
    // present) is set once the main window has first painted (Run).
    void Initialize();

    // Builds a form; the first one built becomes the main window. The
    // application owns the form until it ends.
    template <typename Form>
    void CreateForm(Form*& reference) {
        auto form = std::make_unique<Form>();
        reference = form.get();
        Adopt(std::move(form));
    }

    // Shows the main window and dispatches events until it is closed.
    int Run();

    // The caption of every message box; the executable's name until set.
    QString Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }
    TForm* MainForm() const { return mainForm_; }

    // The error box: the error's message with the closing-period rule, the
    // title as caption, the error icon and one OK button, modal.
    void ShowException(const std::exception& error);
    // Replaces how the error box is presented; an empty box restores the
    // standard one.
    void SetErrorBox(TErrorBox box);

  private:
    void Adopt(std::unique_ptr<TForm> form);

    QApplication qt_;
    QString title_;
    TErrorBox errorBox_;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
};

extern TApplication* Application;

// Calls handler (when set) with sender; an error leaving it goes to the
// error box and stops there.
void RunEventHandler(const TNotifyEvent& handler, TObject* sender) noexcept;
