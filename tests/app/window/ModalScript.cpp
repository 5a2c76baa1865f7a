/*
 * Answers a test's modal windows by polling: the constructor starts a 10 ms timer, and each Poll
 * looks for one visible dialog, records a SeenWindow of it, then hands it to the front step or
 * rejects it as unexpected. The timer only fires while an event loop runs, which is while the
 * action under test has its modal windows open. busy_ keeps Poll from re-entering, because a
 * step's key clicks and waits spin nested event loops in which the timer fires again. The
 * destructor checks that every step was used.
 */
#include "ModalScript.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest/QTest>

namespace apptest {

namespace {

// Drops the '&' accelerator marks so texts compare as shown; a null button gives an empty string,
// which is how a box with no default or escape button records it.
QString PlainText(const QAbstractButton* button) {
    return button != nullptr ? button->text().remove(u'&') : QString();
}

// The write's progress dialog is told apart by its object name alone.
bool IsProgress(const QWidget* window) {
    return window->objectName() == QLatin1String("WriteProgress");
}

// A null dialog never counts, and the progress dialog counts only under Scripted. The active modal
// widget is tried first because it is the one taking input; otherwise the first visible top-level
// dialog in the application's list is taken.
QDialog* VisibleDialog(ProgressDialog progress) {
    const auto counts = [progress](QDialog* dialog) {
        return dialog != nullptr && (progress == ProgressDialog::Scripted || !IsProgress(dialog));
    };
    if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()); counts(modal)) {
        return modal;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (counts(dialog) && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// The offset is measured from the centre of the dialog's own screen. A message box fills text,
// detail, icon and its default and escape buttons; any other dialog fills only the button-box
// texts and the "compressor" list's current entry, so its text and detail stay empty.
SeenWindow Describe(QDialog& window) {
    SeenWindow seen;
    seen.caption = window.windowTitle();
    seen.modality = window.windowModality();
    seen.owner = window.parentWidget();
    seen.offsetFromScreenCentre =
        window.frameGeometry().center() - window.screen()->geometry().center();
    if (auto* box = qobject_cast<QMessageBox*>(&window)) {
        seen.text = box->text();
        seen.detail = box->detailedText();
        seen.icon = box->icon();
        for (const QAbstractButton* button : box->buttons()) {
            seen.buttons << PlainText(button);
        }
        seen.defaultButton = PlainText(box->defaultButton());
        seen.escapeButton = PlainText(box->escapeButton());
    } else {
        if (auto* buttons = window.findChild<QDialogButtonBox*>()) {
            for (const QAbstractButton* button : buttons->buttons()) {
                seen.buttons << PlainText(button);
            }
        }
        if (auto* compressor = window.findChild<QComboBox*>(QStringLiteral("compressor"))) {
            seen.compressor = compressor->currentText();
        }
    }
    return seen;
}

}  // namespace

Step ChooseCompressor(const QString& compressor, std::function<void()> whileOpen) {
    return [compressor, whileOpen](QDialog& dialog) {
        if (whileOpen) {
            whileOpen();
        }
        auto* list = dialog.findChild<QComboBox*>(QStringLiteral("compressor"));
        if (list == nullptr) {
            ADD_FAILURE() << "not the compression dialog: " << dialog.windowTitle().toStdString();
            return;
        }
        // The found index is the number of Down presses after Home: an entry at index 2 is reached
        // with Home, Down, Down.
        const int wanted = list->findText(compressor);
        if (wanted < 0) {
            ADD_FAILURE() << "the dialog offers no " << compressor.toStdString();
            return;
        }
        // Keys go where a person's keys go: to the focus of the active window.
        // (qWaitForWindowActive counts a dialog active while its owner is.)
        dialog.activateWindow();
        // A timeout is only recorded as a failure; the keys are still sent.
        EXPECT_TRUE(QTest::qWaitFor([&dialog] { return dialog.isActiveWindow(); }));
        QWidget* focus = QApplication::focusWidget();
        // With no focus widget the Alt+C goes to the dialog itself.
        QTest::keyClick(focus != nullptr ? focus : &dialog, Qt::Key_C, Qt::AltModifier);
        EXPECT_TRUE(list->hasFocus()) << "Alt+C did not reach the compressor list";
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < wanted; ++i) {
            QTest::keyClick(list, Qt::Key_Down);
        }
        EXPECT_EQ(list->currentText().toStdString(), compressor.toStdString());
        QTest::keyClick(list, Qt::Key_Return);
    };
}

Step PressKey(Qt::Key key) {
    return [key](QDialog& window) {
        // Keys go to the focused child when there is one, else to the window.
        QWidget* target = window.focusWidget() != nullptr ? window.focusWidget() : &window;
        QTest::keyClick(target, key);
    };
}

ModalScript::ModalScript(std::vector<Step> steps, ProgressDialog progress)
    : steps_(steps.begin(), steps.end()), progress_(progress) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(10);
}

ModalScript::~ModalScript() {
    EXPECT_TRUE(steps_.empty()) << steps_.size() << " expected window(s) never appeared";
}

// A nested Poll that finds busy_ set returns at once, so the window a step is working on is never
// described or answered twice.
void ModalScript::Poll() {
    if (busy_) {
        return;
    }
    QDialog* window = VisibleDialog(progress_);
    if (window == nullptr) {
        return;
    }
    busy_ = true;
    seen_.push_back(Describe(*window));
    if (steps_.empty()) {
        ADD_FAILURE() << "unexpected window \"" << seen_.back().caption.toStdString()
                      << "\": " << seen_.back().text.toStdString();
        window->reject();
    } else {
        // The step is taken off the queue before it runs, so one that stops early on a failed
        // assertion is still counted as used.
        const Step step = std::move(steps_.front());
        steps_.pop_front();
        step(*window);
        // A window the step left open would block the test, so it is failed and rejected here.
        if (window->isVisible()) {
            ADD_FAILURE() << "window \"" << seen_.back().caption.toStdString()
                          << "\" was left open";
            window->reject();
        }
    }
    busy_ = false;
}

}  // namespace apptest
