/*
 * Runs work once, from the event loop, after a widget's first paint. A watcher parented to the
 * widget filters its events, stops filtering at the first paint, then runs the work and deletes
 * itself.
 */
#include "AfterFirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class FirstPaintWatch : public QObject {
  public:
    FirstPaintWatch(QWidget& widget, std::function<void()> work)
        : QObject(&widget), work_(std::move(work)) {
        widget.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // After the paint, not inside it.
            QTimer::singleShot(0, this, [this] {
                work_();
                deleteLater();
            });
        }
        // Returning false lets the paint reach the widget.
        return false;
    }

  private:
    std::function<void()> work_;
};

}  // namespace

void AfterFirstPaint(QWidget& widget, std::function<void()> work) {
    new FirstPaintWatch(widget, std::move(work));
}
