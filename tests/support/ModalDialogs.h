#pragma once

#include "support/Keyboard.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

// Counts the windows of class `W` shown while it lives, such as the ones that open and close
// by themselves before a step could see them.
template<class W>
class ShownCounter : public QObject
{
public:
    ShownCounter() { qApp->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && dynamic_cast<W *>(watched))
            ++shown;
        return false;
    }
    int shown = 0;
};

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
            // Let the dialog finish its start-up callbacks first; it takes the keyboard, as
            // on a desktop.
            QTimer::singleShot(20, now, [now, action] {
                reactivate(now);
                action(now);
            });
            return;
        }
        if (left > 0)
            QTimer::singleShot(10, [poll, left] { (*poll)(left - 10); });
    };
    QTimer::singleShot(0, [poll, timeoutMs] { (*poll)(timeoutMs); });
}

// The modal windows a test expects, in the order they open, one step each. A step gets its
// window once it shows (after its start-up callbacks) and works it; a window that a step's
// keys open meanwhile (a nested dialog, the next module) is the next step's, so a step may
// block while later steps run. A window that opens when no step is left fails the test and
// is closed, so that a test never hangs.
class ModalScript
{
public:
    ModalScript()
        : m_state(std::make_shared<State>())
    {
        poll(m_state);
    }
    ~ModalScript() { m_state->stopped = true; }
    ModalScript(const ModalScript &) = delete;
    ModalScript &operator=(const ModalScript &) = delete;

    ModalScript &then(std::function<void(QWidget *)> step)
    {
        m_state->steps.push_back(std::move(step));
        return *this;
    }
    // Every step has had its window.
    bool done() const { return m_state->steps.empty(); }

private:
    struct State
    {
        std::deque<std::function<void(QWidget *)>> steps;
        std::vector<QPointer<QWidget>> seen;
        bool stopped = false;
    };

    static void poll(const std::shared_ptr<State> &state)
    {
        QTimer::singleShot(10, [state] {
            if (state->stopped)
                return;
            QWidget *now = QApplication::activeModalWidget();
            bool seen = false;
            for (const auto &w : state->seen)
                seen = seen || (w && w == now);
            if (now && now->isVisible() && !seen) {
                state->seen.emplace_back(now);
                if (state->steps.empty()) {
                    reportFailure("a window no step expected: " + now->windowTitle().toStdString());
                    if (auto *dialog = qobject_cast<QDialog *>(now))
                        dialog->reject();
                } else {
                    auto step = std::move(state->steps.front());
                    state->steps.pop_front();
                    QPointer<QWidget> window(now);
                    QTimer::singleShot(20, now, [step, window] {
                        // The window that came up takes the keyboard, as on a desktop.
                        if (window && !reactivate(window))
                            reportFailure("the window never became active: "
                                          + window->windowTitle().toStdString());
                        if (window)
                            step(window);
                        // A failed check leaves the step early: close what it left open,
                        // so that the test ends instead of waiting.
                        if (QTest::currentTestFailed())
                            closeModalWindows();
                    });
                }
            }
            poll(state);
        });
    }

    static void closeModalWindows()
    {
        while (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            if (!dialog->isVisible())
                break;
            dialog->reject();
            if (dialog->isVisible())
                break; // it refuses to close
        }
    }

    std::shared_ptr<State> m_state;
};

} // namespace testsupport
