/*
 * Shows the session calendar in a dialog: a date field, two day-count fields and a seven-column
 * grid of the calendar's year. Every edit goes through the calendar (takeDate, addDays,
 * subtractDays). On success the fields are redrawn and the grid cursor is moved to the new date.
 * On failure the dialog beeps. When the user moves the grid cursor, cursorMovedTo decides whether
 * the date changed, and digit or sign keys in the grid can send the focus to the day fields. A
 * static flag with OpenOnce keeps a second call from opening the dialog over one that is already
 * running.
 */
#include "core/Session.h"
#include "ui/Browse.h"
#include "ui/BrowseModels.h"
#include "ui/Colors.h"
#include "ui/Dialog.h"
#include "ui/EditField.h"
#include "ui/Sound.h"
#include "utilities/Calendar.h"
#include "utilities/dialogs/DeskTools.h"
#include "utilities/dialogs/UtilityDialogs.h"

#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace utilities {

namespace {

// Picture used to show both day counts.
const char *const kDaysPicture = "999";
// Headings in column order; cellColour gives column 0 and column 6 their own colours.
const char *const kWeekdays[] = {"Do", "Lu", "Ma", "Mi", "Ju", "Vi", "Sa"};

// The session's FHOY when it holds a date; otherwise the system's current date, turned into a
// core::Date.
core::Date today()
{
    const core::Date fhoy = core::Session::instance().FHOY;
    if (!fhoy.isEmpty())
        return fhoy;
    const QDate now = QDate::currentDate();
    return core::Date::fromYmd(now.year(), now.month(), now.day());
}

// Title rows green; dates dark red on Sundays, navy on Saturdays, grey in between.
QColor cellColour(const YearGrid &grid, int row, int column)
{
    if (grid.isTitleRow(row))
        return ui::kDarkGreen;
    if (column == 0)
        return ui::kDarkRed;
    return column == 6 ? ui::kNavy : ui::kGrey;
}

} // namespace

// The calendar is opened on today's date before any widget is built, because every column lambda
// reads calendar.grid() when it paints.
void CALENDARIO()
{
    static bool open = false;
    const OpenOnce once(open);
    if (!once.first())
        return;

    Calendar &calendar = sessionCalendar();
    calendar.open(today());

    ui::Dialog dlg("Calendario de Q.O.R.", "Util_CaE");
    dlg.setObjectName("CALENDARIO");

    // As the date field's buddy, the label's "&" shortcut puts the focus on the date field.
    auto *dateLabel = new QLabel("&Fecha:");
    auto *date = dlg.addEdit(21);
    dateLabel->setBuddy(date);
    auto *plus = dlg.addEdit(22);
    auto *minus = dlg.addEdit(23);

    auto *grid = dlg.addBrowse(10);
    std::vector<ui::BrowseColumn> columns;
    // Each column captures the calendar by reference and its index by value, so a refresh repaints
    // from whatever grid the calendar holds at that moment.
    for (int c = 0; c < 7; ++c)
        columns.push_back({.heading = kWeekdays[c],
                           .width = 38,
                           .alignment = Qt::AlignRight,
                           .value =
                               [&calendar, c](int row) {
                                   return QVariant(QString::fromStdString(YearGrid::shown(
                                       calendar.grid().rows[std::size_t(row)][std::size_t(c)])));
                               },
                           .foreground =
                               [&calendar, c](const QVariant &, int row) {
                                   return cellColour(calendar.grid(), row, c);
                               }});
    auto *model = grid->showRows(std::move(columns));
    // The row count is asked each time, so the grid may grow or shrink after a new date is taken.
    model->setRowCount([&calendar] { return int(calendar.grid().rows.size()); });
    grid->setCellCursor(true);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    const auto showFields = [&calendar, date, plus, minus] {
        date->setDateValue(calendar.date());
        plus->setNumberValue(calendar.plusDays(), kDaysPicture);
        minus->setNumberValue(calendar.minusDays(), kDaysPicture);
    };
    // Puts the cursor on the current date's cell without taking the cells it passes.
    bool positioning = false;
    // The model is refreshed before the index is set, so the cursor row and column exist in the
    // new grid. The flag makes the onCurrentChanged handler ignore this move.
    const auto reposition = [&calendar, &positioning, grid, model] {
        positioning = true;
        model->refresh();
        const auto [row, column] = calendar.cursor();
        grid->setCurrentIndex(model->index(row, column));
        static_cast<QAbstractItemView *>(grid)->scrollTo(model->index(row, column),
                                                         QAbstractItemView::PositionAtCenter);
        positioning = false;
    };
    // Fields first, then the grid cursor, then the keyboard goes back to the grid.
    const auto changed = [showFields, reposition, grid] {
        showFields();
        reposition();
        grid->setFocus(Qt::OtherFocusReason);
    };
    showFields();

    // Only moves made by the user reach the calendar. The date field changes only when
    // cursorMovedTo reports that the cell stands for a date.
    grid->onCurrentChanged([&calendar, &positioning, date](int row, int column) {
        if (!positioning && calendar.cursorMovedTo(row, column))
            date->setDateValue(calendar.date());
    });
    // Returning true consumes the key; keys with no jump return false and keep their usual grid
    // handling.
    grid->onKey([plus, minus](QKeyEvent *event) {
        switch (Calendar::jumpForKey(keyCode(event))) {
        case Calendar::Jump::PlusDays:
            plus->setFocus(Qt::OtherFocusReason);
            return true;
        case Calendar::Jump::MinusDays:
            minus->setFocus(Qt::OtherFocusReason);
            return true;
        default:
            return false;
        }
    });

    // A value the calendar cannot take (no date, a day past the years it knows) beeps and
    // keeps the focus.
    const auto taken = [changed](bool ok) {
        if (!ok) {
            ui::beep();
            return false;
        }
        changed();
        return true;
    };
    // Each field's check hands its value to the calendar, and its answer goes through taken.
    date->setValid(
        [&calendar, date, taken] { return taken(calendar.takeDate(date->dateValue())); });
    plus->setValid([&calendar, plus, taken] {
        // The day count is rounded to the nearest whole number, so 2.5 becomes 3.
        return taken(calendar.addDays(int(std::lround(plus->numberValue()))));
    });
    minus->setValid([&calendar, minus, taken] {
        return taken(calendar.subtractDays(int(std::lround(minus->numberValue()))));
    });

    // Button 240 ends the dialog and is given the dialog's Cancel role.
    auto *exit = dlg.addBitmapButton(
        240,
        "BSALIR",
        "Abandonar el calendario",
        [&dlg] { dlg.end(); },
        ui::Dialog::Cancel,
        "&Salir");

    auto *fields = new QHBoxLayout;
    fields->addWidget(dateLabel);
    fields->addWidget(date);
    fields->addSpacing(12);
    fields->addWidget(new QLabel("+"));
    fields->addWidget(plus);
    fields->addWidget(new QLabel("dias"));
    fields->addSpacing(12);
    fields->addWidget(new QLabel("-"));
    fields->addWidget(minus);
    fields->addWidget(new QLabel("dias"));
    fields->addStretch();
    // Room for four zeros plus 16 pixels, a digit more than the three-place picture.
    for (ui::EditField *days : {plus, minus})
        days->setFixedWidth(days->fontMetrics().horizontalAdvance("0000") + 16);
    date->setFixedWidth(date->fontMetrics().horizontalAdvance("00/00/00000") + 16);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(exit);
    auto *layout = new QVBoxLayout(dlg.body());
    layout->addLayout(fields);
    layout->addWidget(grid, 1);
    layout->addLayout(bottom);
    dlg.addMessageLine();
    // Seven 38-pixel columns plus 24 gives a 290-pixel minimum.
    grid->setMinimumWidth(7 * 38 + 24);
    dlg.resize(420, 560);

    // Runs once the dialog is up, so the cursor is placed on a grid that has its final size.
    dlg.onStart([&dlg, grid, exit, reposition] {
        reposition();
        ui::COLOCAMB(&dlg, exit);
        grid->setFocus(Qt::OtherFocusReason);
    });
    // run returns only when the dialog ends, so the locals captured by reference (calendar,
    // positioning, dlg) outlive every lambda that uses them.
    dlg.run();
}

} // namespace utilities
