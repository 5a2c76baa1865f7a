// The toolkit's standard controls as thin Qt widgets. The form description
// creates them by these class names; their behaviour follows the toolkit
// where it differs from Qt's defaults (tab stops of radio buttons, arrow-key
// movement, select-all on entering an edit box, click events only on
// selection).
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <exception>
#include <functional>
#include <string>

using TObject = QObject;

// An event handler bound to a control; the sender is the control.
using TNotifyEvent = std::function<void(TObject* sender)>;

// A caption that sizes itself to its text.
class TLabel : public QLabel {
    Q_OBJECT

  public:
    explicit TLabel(QWidget* parent = nullptr);

    void SetCaption(const QString& caption);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void FitToCaption();
};

// A single-line edit box with a border and no length limit of its own.
class TEdit : public QLineEdit {
    Q_OBJECT

  public:
    explicit TEdit(QWidget* parent = nullptr);

    // The text exactly as typed, in UTF-8.
    std::string Text() const { return text().toStdString(); }

  protected:
    void focusInEvent(QFocusEvent* event) override;
};

// A push button that is neither default nor cancel button.
class TButton : public QPushButton {
    Q_OBJECT

  public:
    explicit TButton(QWidget* parent = nullptr);

    TNotifyEvent OnClick;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A radio button of the group formed by its parent's radio buttons. OnClick
// runs exactly when it becomes selected, however that happens; only the
// selected button is a tab stop.
class TRadioButton : public QRadioButton {
    Q_OBJECT

  public:
    explicit TRadioButton(QWidget* parent = nullptr);

    bool Checked() const { return isChecked(); }
    // Selecting by code runs OnClick at once, and an error leaving the
    // handler leaves SetChecked too, to be handled by whoever called it.
    void SetChecked(bool checked);

    TNotifyEvent OnClick;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

  private:
    void SelectionChanged(bool checked);

    // Set while SetChecked runs: the handler's error is kept here, away
    // from Qt's signal machinery, and raised again once Qt has returned.
    bool keepError_ = false;
    std::exception_ptr keptError_;
};
