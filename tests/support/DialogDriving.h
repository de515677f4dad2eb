#pragma once

// Driving the program's dialogs in a test as a person does: controls found by their
// numbers, clicks at their centre, double clicks on a list's row, and modal dialogs that
// never stay open when a check fails. Header only: a test that includes it links `ui`.

#include "support/Keyboard.h"
#include "support/ModalDialogs.h"
#include "ui/Browse.h"
#include "ui/Dialog.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>

#include <functional>
#include <string>

namespace testsupport {

inline ui::Dialog *dialogOf(QWidget *w)
{
    return qobject_cast<ui::Dialog *>(w);
}

// Control `id` of dialog `w`; a missing one ends the test run.
template<class T = QWidget>
T *ctl(QWidget *w, int id)
{
    T *control = dialogOf(w)->control<T>(id);
    if (!control)
        qFatal("no control %d", id);
    return control;
}

// Runs `action` on the next modal dialog and closes that dialog afterwards if the action
// did not, so that a failed check never leaves the test waiting.
inline void onNextDialog(std::function<void(QWidget *)> action)
{
    onNextModal([action](QWidget *w) {
        QPointer<QWidget> guard(w);
        action(w);
        if (guard && guard->isVisible())
            qobject_cast<QDialog *>(w)->done(QDialog::Rejected);
    });
}

inline void click(QWidget *w, int id)
{
    QTest::mouseClick(ctl(w, id), Qt::LeftButton);
}

// A double click on a row of list `list`, where the user would click.
inline void doubleClick(QWidget *w, int list, int row)
{
    auto *browse = ctl<ui::Browse>(w, list);
    const QModelIndex at = browse->model()->index(row, browse->isColumnHidden(0) ? 1 : 0);
    static_cast<QAbstractItemView *>(browse)->scrollTo(at);
    const QPoint centre = browse->visualRect(at).center();
    // A list acts on a double click only over the row pressed just before.
    QTest::mousePress(browse->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(browse->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(browse->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(browse->viewport(), Qt::LeftButton, {}, centre);
}

// Types a file name into file dialog `w` and accepts it. The dialog's name field takes the
// focus a moment after the dialog shows, later on a busy machine.
inline void typeFileName(QWidget *w, const std::string &path)
{
    const auto inside = [w] {
        QWidget *f = QApplication::focusWidget();
        return f && w->isAncestorOf(f);
    };
    if (!QTest::qWaitFor(inside, 5000)) {
        qobject_cast<QDialog *>(w)->reject();
        QFAIL("the file dialog never took the focus");
    }
    QWidget *field = QApplication::focusWidget();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QString::fromStdString(path));
    QTest::keyClick(field, Qt::Key_Return);
}

// Names the file in the file dialog that opens next.
inline void nameTheFile(const std::string &path)
{
    onNextModal([path](QWidget *w) { typeFileName(w, path); });
}

} // namespace testsupport
