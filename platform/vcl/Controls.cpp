#include "Controls.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <limits>
#include <utility>

#include "FocusOrder.h"
#include "Forms.h"

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(const QString& caption) {
    setText(caption);
    FitToCaption();
}

void TLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        FitToCaption();
    }
}

void TLabel::FitToCaption() {
    const QFontMetrics metrics(font());
    resize(metrics.horizontalAdvance(text()), metrics.height());
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(std::numeric_limits<int>::max());
}

void TEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // A click places the cursor; every other way in (Tab, arrows, activation,
    // accelerator) offers the whole text for replacement.
    if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason) {
        selectAll();
    }
}

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { RunEventHandler(OnClick, this); });
}

void TButton::keyPressEvent(QKeyEvent* event) {
    if (!MoveFocusByArrowKey(this, *event)) {
        QPushButton::keyPressEvent(event);
    }
}

TRadioButton::TRadioButton(QWidget* parent) : QRadioButton(parent) {
    setAutoExclusive(true);
    SelectionChanged(false);
    connect(this, &QRadioButton::toggled, this, &TRadioButton::SelectionChanged);
}

void TRadioButton::SelectionChanged(bool checked) {
    // Tab stops only at the selected button of the group; clicks and arrow
    // keys still reach the others.
    setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
    // Qt has already cleared the siblings when it reports the new selection,
    // so the handler sees the group in its final state.
    if (!checked) {
        return;
    }
    if (!keepError_) {
        RunEventHandler(OnClick, this);
        return;
    }
    try {
        if (OnClick) {
            OnClick(this);
        }
    } catch (...) {
        keptError_ = std::current_exception();
    }
}

void TRadioButton::SetChecked(bool checked) {
    keepError_ = true;
    setChecked(checked);
    keepError_ = false;
    if (keptError_) {
        std::rethrow_exception(std::exchange(keptError_, nullptr));
    }
}

void TRadioButton::keyPressEvent(QKeyEvent* event) {
    // Qt's own arrow handling would stay inside the group.
    if (!MoveFocusByArrowKey(this, *event)) {
        QRadioButton::keyPressEvent(event);
    }
}

void TRadioButton::focusInEvent(QFocusEvent* event) {
    QRadioButton::focusInEvent(event);
    // Focus arriving from the keyboard (arrow keys, accelerator) selects the
    // button; a mouse press leaves that to the click, and a window regaining
    // the focus changes nothing.
    switch (event->reason()) {
        case Qt::MouseFocusReason:
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
            break;
        default:
            setChecked(true);
            break;
    }
}
