// Looks at a modal box while it is up: inspect runs once the box is the
// active modal widget, then the box is closed with the key given.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>
#include <functional>

inline void WhenModalShown(std::function<void(QWidget&)> inspect,
                           Qt::Key closeKey = Qt::Key_Escape) {
    auto* poll = new QTimer;  // deletes itself once it has seen the box
    QObject::connect(poll, &QTimer::timeout, [poll, inspect, closeKey] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        inspect(*box);
        QTest::keyClick(box, closeKey);
    });
    poll->start(10);
}
