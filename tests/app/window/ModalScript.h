// Answers the modal windows that one user action opens, in the order they
// must appear: the compression dialog, the result box, the error box. Each
// window is described as it first shows up, then its step acts on it with the
// keyboard, as a person would. A window that appears when no step is left,
// or a step that leaves its window open, fails the test and the window is
// closed, so a test never waits for a person. A write's progress dialog is
// one of the scripted windows only when the test says so: whether it shows
// up depends on the write's clock, which the tests set.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

namespace apptest {

// What a modal window showed when it came up.
struct SeenWindow {
    QString caption;
    QString text;    // a message box's text, empty otherwise
    QString detail;  // a message box's detailed text
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;    // texts without their accelerator marks
    QString defaultButton;  // of a message box; empty when it has none
    QString escapeButton;   // of a message box; empty when it has none
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* owner = nullptr;
    QPoint offsetFromScreenCentre;
    QString compressor;  // the compression dialog's choice as it opened
};

using Step = std::function<void(QDialog& window)>;

// In the compression dialog: the compressor list reached with its
// accelerator, the entry named compressor picked with Home and Down, and
// the choice confirmed with Enter. whileOpen runs first, for looks at the
// rest of the program while the dialog is up.
Step ChooseCompressor(const QString& compressor, std::function<void()> whileOpen = {});

// Presses key on the window: Escape cancels the dialog, Enter or Escape
// close a box.
Step PressKey(Qt::Key key);

enum class ProgressDialog {
    Ignored,   // left alone wherever it shows up
    Scripted,  // a window like the others: a step answers it, or it is unexpected
};

class ModalScript {
  public:
    explicit ModalScript(std::vector<Step> steps,
                         ProgressDialog progress = ProgressDialog::Ignored);
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    const std::vector<SeenWindow>& Seen() const { return seen_; }

  private:
    void Poll();

    QTimer timer_;
    std::deque<Step> steps_;
    std::vector<SeenWindow> seen_;
    ProgressDialog progress_;
    bool busy_ = false;
};

}  // namespace apptest
