/*
 * Runs the session calculator as a dialog: a tape of past lines, a read-only entry line and a
 * column of operation buttons. Every key typed on the tape and every button goes through `press`,
 * which feeds one code to the calculator, beeps when it is refused, then refreshes the tape and
 * the entry. A button just sends its fixed key codes through the same path. A static flag held
 * through OpenOnce makes a second call return while the dialog is open, and the calculator is
 * taken by reference from sessionCalculator().
 */
#include "ui/Browse.h"
#include "ui/BrowseModels.h"
#include "ui/Dialog.h"
#include "ui/Sound.h"
#include "utilities/Calculator.h"
#include "utilities/Keys.h"
#include "utilities/dialogs/DeskTools.h"
#include "utilities/dialogs/UtilityDialogs.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace utilities {

namespace {

// One operation button: its dialog id, its caption, the explanation shown beside it, and the key
// codes it sends in order when clicked.
struct KeyButton
{
    int id;
    const char *caption;
    const char *label;
    std::vector<int> codes; // the keys it stands for
};

} // namespace

void CALCULADORA()
{
    // Static, so it is shared by every call; a call made while the dialog is open returns at once.
    static bool open = false;
    const OpenOnce once(open);
    if (!once.first())
        return;

    Calculator &calculator = sessionCalculator();
    ui::Dialog dlg("Calculadora de Q.O.R.", "Util_Cac");
    dlg.setObjectName("CALCULADORA");
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    auto *tape = dlg.addBrowse(10);
    auto *model = tape->showRows(
        {{.heading = "Operaciones", .alignment = Qt::AlignRight, .value = [&calculator](int row) {
              return QVariant(QString::fromStdString(calculator.tape()[std::size_t(row)]));
          }}});
    model->setRowCount([&calculator] { return int(calculator.tape().size()); });
    tape->setShowGrid(false);
    tape->setFont(fixed);
    tape->horizontalHeader()->setStretchLastSection(true);

    // The entry is only shown: the keys go to the tape.
    auto *display = new QLineEdit;
    dlg.add(20, display);
    // Without focus, the entry never takes keys from the tape, where the key handler is.
    display->setFocusPolicy(Qt::NoFocus);
    display->setReadOnly(true);
    display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    display->setFont(fixed);
    const auto showEntry = [&calculator, display] {
        display->setText(QString::fromStdString(calculator.display()));
    };
    showEntry();

    const auto toLastLine = [tape, model] {
        tape->setCurrentRow(model->rowCount() - 1);
        tape->scrollToBottom();
    };
    const auto refresh = [&calculator, tape, showEntry, toLastLine](std::size_t linesBefore) {
        tape->refresh();
        // The view jumps to the end only when the key added or removed lines, so a key that
        // changes only the entry leaves the user's place on the tape alone.
        if (calculator.tape().size() != linesBefore)
            toLastLine();
        showEntry();
    };
    // One key for the calculator; false when it had no use for it (after the beep).
    const auto press = [&calculator, refresh](int code) {
        const std::size_t lines = calculator.tape().size();
        const bool handled = calculator.key(code);
        if (!handled)
            ui::beep();
        refresh(lines);
        return handled;
    };

    tape->onKey([&calculator, press](QKeyEvent *event) {
        if (event->matches(QKeySequence::Copy)) {
            // Copy takes the whole tape as text, not just the current line.
            QGuiApplication::clipboard()->setText(QString::fromStdString(calculator.tapeText()));
            return true;
        }
        const int code = keyCode(event);
        if (code == 0)
            return false;
        // A refused key still moves along the tape when it is one that moves.
        return press(code) || !isNavigationKey(event);
    });
    tape->onActivate([&calculator, refresh](int line) {
        const std::size_t lines = calculator.tape().size();
        // The activated line is handed to the calculator; the line count taken just before tells
        // refresh whether to jump to the end.
        calculator.takeLine(line);
        refresh(lines);
    });

    const KeyButton buttons[] = {
        {11, "+", "=Sumar", {keys::kPadAdd}},
        {12, "-", "=Restar", {keys::kPadSubtract}},
        {13, "*", "=Multiplicar", {keys::kPadMultiply}},
        {14, "/", "=Dividir", {keys::kPadDivide}},
        {15, "Enter", "=1ro: Totalizar", {keys::kReturn}},
        {16, "Enter", "=2do: Nueva operac.", {keys::kReturn, keys::kReturn}},
        {17, "<--", "= Borrar ultimo digito", {keys::kBackspace}},
    };
    auto *keysGrid = new QGridLayout;
    int row = 0;
    for (const KeyButton &b : buttons) {
        const std::vector<int> codes = b.codes;
        auto *button = dlg.addButton(b.id, b.caption, [press, codes, tape] {
            for (int code : codes)
                press(code);
            // Focus goes back to the tape so that the next typed key reaches its key handler.
            tape->setFocus(Qt::OtherFocusReason);
        });
        button->setMinimumWidth(64);
        keysGrid->addWidget(button, row, 0);
        keysGrid->addWidget(new QLabel(b.label), row, 1);
        ++row;
    }
    // The empty stretching row below the buttons keeps them at the top of the column.
    keysGrid->setRowStretch(row, 1);

    auto *exit = dlg.addBitmapButton(
        240,
        "BSALIR",
        "Abandonar la calculadora",
        [&dlg] { dlg.end(); },
        ui::Dialog::Cancel,
        "&Salir");
    // Placed one row below the stretch, across both columns, so Salir sits at the bottom right.
    keysGrid->addWidget(exit, row + 1, 0, 1, 2, Qt::AlignRight);

    auto *left = new QVBoxLayout;
    left->addWidget(tape, 1);
    left->addWidget(display);
    auto *layout = new QHBoxLayout(dlg.body());
    layout->addLayout(left, 1);
    layout->addLayout(keysGrid);
    dlg.addMessageLine();
    dlg.resize(560, 420);

    dlg.onStart([&dlg, tape, exit, toLastLine] {
        toLastLine();
        ui::COLOCAMB(&dlg, exit);
        tape->setFocus(Qt::OtherFocusReason);
    });
    // Blocks until dlg.end(); the handlers capture the dialog and the calculator by reference, so
    // they are valid only while run lasts.
    dlg.run();
}

} // namespace utilities
