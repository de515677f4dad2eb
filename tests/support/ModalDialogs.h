#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace testsupport {

// Drives a modal dialog from a single-shot timer: call it before the code that runs the
// dialog; `action` gets the next modal widget that shows up (polled every 10 ms) and
// should close it. Gives up silently after `timeoutMs`, which the test then sees as a
// dialog left open.
inline void onNextModal(std::function<void(QWidget *)> action, int timeoutMs = 5000)
{
    QWidget *before = QApplication::activeModalWidget();
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [before, action, poll](int left) {
        QWidget *now = QApplication::activeModalWidget();
        if (now && now != before && now->isVisible()) {
            // Let the dialog finish its start-up callbacks first.
            QTimer::singleShot(20, now, [now, action] { action(now); });
            return;
        }
        if (left > 0)
            QTimer::singleShot(10, [poll, left] { (*poll)(left - 10); });
    };
    QTimer::singleShot(0, [poll, timeoutMs] { (*poll)(timeoutMs); });
}

} // namespace testsupport
