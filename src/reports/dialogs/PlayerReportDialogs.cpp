/*
 * Builds the player report windows: the summary by player, shown in the print preview with a
 * button that explains a player's rating, the games list filtered by player, partner, two
 * opponents and dates with CSV export, and the head-to-head window for two players. Each window is
 * a ui::Dialog whose combos and date fields write into locals (a GamesFilter, or two dates and two
 * combos). A rebuild or recompute lambda then refreshes the data and the browses. The browse
 * columns read that data through reference captures, so every piece is a local of the building
 * function and lives until run() returns. REPXJUG picks between the first two reports by mode.
 */
#include "core/Messages.h"
#include "meeting/dialogs/MeetingDialogs.h"
#include "reports/GamesList.h"
#include "reports/HeadToHead.h"
#include "reports/Summary.h"
#include "reports/dialogs/ReportDialogs.h"
#include "ui/Browse.h"
#include "ui/BrowseModels.h"
#include "ui/Colors.h"
#include "ui/Dialog.h"
#include "ui/EditField.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>

namespace reports {

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

// Every underscore becomes a space, e.g. "J_P" gives "J P"; the argument is taken by value, so the
// caller's string is unchanged.
std::string blanks(std::string initials)
{
    std::replace(initials.begin(), initials.end(), '_', ' ');
    return initials;
}

// `REPXJUG`("RXJ").
void summaryReport()
{
    // The player selection under topic "Repo_RXJ" supplies the rows the summary is built from.
    const std::vector<meeting::SelectionRow> players = meeting::PD_SELJUG("Repo_RXJ");
    auto summary = playerSummary(players);
    // On failure the status text is shown through ERRSIS and no preview opens.
    if (!summary) {
        core::ERRSIS(summary.status().toString());
        return;
    }
    // The explanation offers the players of the summary, the first of the page first.
    std::vector<std::string> initials;
    // Pushed in the summary's own order, so front() is the first player on the page and the
    // explanation opens on that player.
    for (const PlayerSummary &p : summary->players)
        initials.push_back(blanks(p.initials));
    std::vector<PreviewAction> actions;
    // With no players the button is left out, because the action calls front(), which needs at
    // least one entry.
    if (!initials.empty())
        actions.push_back({"Explicar desempeño",
                           "explainRating",
                           "Por que cambio el desempeño de un jugador en una reunion",
                           [initials](QWidget *) {
                               // `initials` is captured by value, so the action owns its list and
                               // does not depend on this function's locals.
                               meeting::showRatingExplanation(initials, initials.front());
                           }});
    // The summary is moved into the page; `summary` is not used after this.
    preview(SummaryPage(std::move(*summary)), actions);
}

// The two date fields of a range; `changed` runs each time one of them is validated.
std::pair<ui::EditField *, ui::EditField *>
dateRange(ui::Dialog &dlg, core::Date &from, core::Date &to, const std::function<void()> &changed)
{
    // Fields 23 and 24 start from the dates passed in, so a caller's defaults show on opening.
    auto *first = dlg.addEdit(23, "Fecha inicial desde donde deseas iniciar el reporte");
    auto *last = dlg.addEdit(24, "Fecha final hasta donde deseas terminar el reporte");
    first->setDateValue(from);
    last->setDateValue(to);
    // The same hook is installed on both fields, each paired with the date it owns.
    for (auto [field, date] : {std::pair{first, &from}, std::pair{last, &to}})
        field->setValid([field, date, changed] {
            *date = field->dateValue();
            changed();
            // Returning true means no date is ever refused here.
            return true;
        });
    return {first, last};
}

// Asks for a CSV file and writes the listed games there; a failure is reported.
void exportGames(const GamesList &list, QWidget *parent)
{
    // The save dialog opens in the user's Documents folder, proposing "Juegos.csv" there.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString file = QFileDialog::getSaveFileName(parent,
                                                      "Exportar los juegos a CSV",
                                                      QDir(folder).filePath("Juegos.csv"),
                                                      "Archivos CSV (*.csv)",
                                                      nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    // An empty name means the dialog was cancelled; nothing is written and nothing is reported.
    if (file.isEmpty())
        return;
    // ".csv" is added unless the name already ends with it in any case, e.g. "juegos.CSV" stays as
    // typed and "juegos" becomes "juegos.csv".
    const QString path = file.endsWith(".csv", Qt::CaseInsensitive) ? file : file + ".csv";
    // trunc overwrites an existing file; binary keeps the stream from translating line endings.
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    if (out)
        list.writeCsv(out);
    out.close();
    // After close() the stream state covers both a failed open and a failed write, so one check
    // reports either.
    if (!out)
        core::ERROR("No se pudo guardar el archivo " + path.toStdString());
}

} // namespace

// "RXJ" opens the summary and "AXP" the games list; any other mode returns without doing anything.
void REPXJUG(const std::string &mode)
{
    if (mode == "RXJ")
        summaryReport();
    else if (mode == "AXP")
        RXJ_AXP();
}

// Every change to a combo or a date rebuilds `list` from `filter` and refreshes the browse. All
// state is local, so it lives for as long as the dialog runs.
void RXJ_AXP()
{
    auto opened = GamesList::open();
    // If the games list cannot be opened, the status goes to ERRSIS and no dialog is built.
    if (!opened) {
        core::ERRSIS(opened.status().toString());
        return;
    }
    // `list` refers to the object held by `opened`, which must stay in scope while the dialog and
    // the column lambdas use it.
    GamesList &list = **opened;
    GamesFilter filter;

    ui::Dialog dlg("Reporte de juegos", "Repo_JXJ");
    // The three arrays are indexed alike: combo i shows statusTexts[i] and writes into choices[i].
    const std::array<const char *, 4> statusTexts
        = {"Seleccionar el jugador a analizar",
           "Seleccionar el jugador que fue pareja del que vas a analizar",
           "Seleccionar el 1er jugador que fue contrario del que vas a analizar",
           "Seleccionar el 2do jugador que fue contrario del que vas a analizar"};
    const std::array<std::string *, 4> choices
        = {&filter.player, &filter.partner, &filter.opponent, &filter.secondOpponent};
    std::array<QComboBox *, 4> combos{};
    for (int i = 0; i < 4; ++i) {
        // The combos get dialog ids 1 to 4.
        combos[std::size_t(i)] = dlg.addComboBox(i + 1);
        ui::setStatusText(combos[std::size_t(i)], statusTexts[std::size_t(i)]);
        // All four combos list the same players. The item data equals the text, and the change
        // handler reads it back from there.
        for (const std::string &p : list.players())
            combos[std::size_t(i)]->addItem(qs(p), qs(p));
    }
    // Still null here; `rebuild` captures it by reference, so it sees the pointer assigned by
    // addBrowse below. The date hooks only call `rebuild` after validation, and by then the browse
    // exists.
    ui::Browse *browse = nullptr;
    auto rebuild = [&] {
        // A failed rebuild is reported, but the browse is still refreshed with whatever the list
        // holds.
        if (const core::Status st = list.rebuild(filter); !st)
            core::ERRSIS(st.toString());
        browse->refresh();
        browse->setCurrentRow(0);
    };
    auto [from, to] = dateRange(dlg, filter.from, filter.to, rebuild);
    browse = dlg.addBrowse(10);
    // A seat counts as chosen when its string differs from kEverybody.
    auto chosen = [&](int i) { return *choices[std::size_t(i)] != kEverybody; };
    // The partner and the first opponent are enabled only once a player is chosen; the second
    // opponent also needs the first opponent.
    dlg.setWhen(combos[1], [&] { return chosen(0); });
    dlg.setWhen(combos[2], [&] { return chosen(0); });
    dlg.setWhen(combos[3], [&] { return chosen(0) && chosen(2); });

    std::vector<ui::BrowseColumn> columns;
    // Columns 1 to 20 take kHeadings[c - 1]. Widths come from a sample: column 1 fits a date, 2 to
    // 5 fit "WWWW", the rest fit "999,999".
    for (int c = 1; c <= 20; ++c) {
        const QString heading = GamesList::kHeadings[std::size_t(c - 1)];
        ui::BrowseColumn column{.heading = heading,
                                .width = browse->widthFor(heading,
                                                          c == 1   ? "00/00/0000"
                                                          : c <= 5 ? "WWWW"
                                                                   : "999,999")};
        // Columns 6 and 8 to 19 are numeric and right-aligned; column 6 uses picture "#", the
        // others "##,###". Columns 1 to 5, 7 and 20 are text.
        if (c == 6 || (c >= 8 && c <= 19)) {
            column.picture = c == 6 ? "#" : "##,###";
            column.alignment = Qt::AlignRight;
            column.value = [&list, c](int row) -> QVariant {
                // Rows past the list's end show 0 rather than indexing out of range.
                return row < int(list.rows().size()) ? list.number(std::size_t(row), c) : 0;
            };
        } else {
            column.value = [&list, c](int row) -> QVariant {
                return row < int(list.rows().size()) ? qs(list.text(std::size_t(row), c))
                                                     : QString();
            };
        }
        // The games won on green, those lost on dark red, in white.
        const bool won = c == 9 || c == 12 || c == 15 || c == 18;
        // Every third column from 9 counts wins (9, 12, 15, 18) and the one after it counts losses
        // (10, 13, 16, 19).
        const bool lost = c == 10 || c == 13 || c == 16 || c == 19;
        if (won || lost) {
            column.foreground = [](const QVariant &, int) { return ui::kWhite; };
            column.background
                = [won](const QVariant &, int) { return won ? ui::kDarkGreen : ui::kDarkRed; };
        }
        columns.push_back(std::move(column));
    }
    // The row count is read from the list on each call, so after a rebuild the browse follows the
    // new size.
    browse->showRows(std::move(columns))->setRowCount([&list] { return int(list.rows().size()); });

    auto *print = dlg.addBitmapButton(210, "BIMPRIMIR", {}, {}, ui::Dialog::Normal, "&Imprimir");
    print->setEnabled(false); // the list is not printed
    // The export uses the list as currently filtered.
    auto *exportButton = dlg.addBitmapButton(
        220,
        "BEDITAR",
        "Guardar los juegos de la lista en un archivo CSV",
        [&] { exportGames(list, &dlg); },
        ui::Dialog::Normal,
        "E&xportar");
    ui::setStatusText(exportButton, "Guardar los juegos de la lista en un archivo CSV");
    auto *exit = dlg.addBitmapButton(
        240, "BSALIR", "Salir de este modulo", [&dlg] { dlg.end(); }, ui::Dialog::Cancel, "&Salir");
    ui::setStatusText(exit, "Salir de este modulo");

    // Combo i copies its item data into choices[i] and rebuilds. Focus then moves to the browse,
    // and the dialog refreshes after the filter has changed.
    for (int i = 0; i < 4; ++i)
        QObject::connect(combos[std::size_t(i)], &QComboBox::currentIndexChanged, &dlg, [&, i] {
            *choices[std::size_t(i)]
                = combos[std::size_t(i)]->currentData().toString().toStdString();
            rebuild();
            browse->setFocus();
            dlg.refresh();
        });

    auto *grid = new QGridLayout;
    const std::array<const char *, 4> labels
        = {"Del jugador:", "en pareja con:", "en contra de:", "en pareja con:"};
    for (int i = 0; i < 4; ++i) {
        // Two combos per row: i = 0 goes to row 0, columns 0-1; i = 1 to row 0, columns 2-3; i = 2
        // to row 1, columns 0-1; i = 3 to row 1, columns 2-3.
        grid->addWidget(new QLabel(labels[std::size_t(i)]), i / 2, (i % 2) * 2, Qt::AlignRight);
        grid->addWidget(combos[std::size_t(i)], i / 2, (i % 2) * 2 + 1);
    }
    grid->addWidget(new QLabel("desde el:"), 2, 0, Qt::AlignRight);
    grid->addWidget(from, 2, 1);
    grid->addWidget(new QLabel("y hasta el:"), 2, 2, Qt::AlignRight);
    grid->addWidget(to, 2, 3);
    // The empty column 4 takes the spare width, pushing the buttons to the right edge.
    grid->setColumnStretch(4, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(print);
    buttons->addWidget(exportButton);
    buttons->addWidget(exit);
    // The buttons span rows 0 to 2 in column 5, beside the combos and the dates.
    grid->addLayout(buttons, 0, 5, 3, 1, Qt::AlignRight | Qt::AlignVCenter);
    auto *v = new QVBoxLayout(dlg.body());
    v->addLayout(grid);
    // Stretch 1 gives the browse all extra height.
    v->addWidget(browse, 1);
    dlg.resize(1200, 640);

    // The first rebuild runs before the dialog is shown, so the browse opens filled; `browse` is
    // already set at this point.
    rebuild();
    dlg.onStart([&] {
        ui::MSGINDLG(&dlg);
        combos[0]->setFocus();
    });
    dlg.run();
}

void headToHeadWindow()
{
    // A failure to list players is reported through ERRSIS, and the window does not open.
    auto listed = listedPlayers();
    if (!listed) {
        core::ERRSIS(listed.status().toString());
        return;
    }
    const std::vector<std::string> players(listed->begin() + 1, listed->end()); // not "Todos"
    HeadToHead data;
    // The range is wide enough to take every game until the user narrows it.
    core::Date from = core::Date::fromYmd(1900, 1, 1), to = core::Date::fromYmd(2100, 12, 31);

    ui::Dialog dlg("Frente a frente", "Repo_FAF");
    std::array<QComboBox *, 2> combos{};
    for (int i = 0; i < 2; ++i) {
        combos[std::size_t(i)] = dlg.addComboBox(i + 1);
        ui::setStatusText(combos[std::size_t(i)],
                          i == 0 ? "Seleccionar el primer jugador" : "Seleccionar el otro jugador");
        for (const std::string &p : players)
            combos[std::size_t(i)]->addItem(qs(p), qs(p));
        // The first combo starts on the first player and the second on the next one. With one
        // player both start at index 0 (min(1, 0)); with none, index -1 leaves no selection.
        combos[std::size_t(i)]->setCurrentIndex(std::min<int>(i, int(players.size()) - 1));
    }
    ui::Browse *figures = nullptr, *games = nullptr;
    // Reads both combos' player data and the current dates. On failure the error is shown and
    // `data` and the browses keep their previous contents.
    auto recompute = [&] {
        auto h = headToHead(combos[0]->currentData().toString().toStdString(),
                            combos[1]->currentData().toString().toStdString(),
                            from,
                            to);
        if (!h) {
            core::ERRSIS(h.status().toString());
            return;
        }
        // Move-assigning into the same `data` object keeps its members at their addresses, so
        // `rowsOf` and the column lambdas stay valid.
        data = std::move(*h);
        figures->refresh();
        games->refresh();
    };
    auto [first, last] = dateRange(dlg, from, to, recompute);
    figures = dlg.addBrowse(10);
    games = dlg.addBrowse(20);

    // Row 0 reads the figures together, row 1 the first player against the second, row 2 the
    // second against the first.
    const std::array<const HeadToHeadFigures *, 3> rowsOf
        = {&data.together, &data.firstAgainst, &data.secondAgainst};
    std::vector<ui::BrowseColumn> figureColumns
        = {{.heading = "Como",
            .width = figures->widthFor("", "Juntos (WWWW y WWWW)"),
            .value = [&](int row) -> QVariant {
                // Trimmed names build the row captions, e.g. "Juntos (A y B)", "A contra B", "B
                // contra A".
                const QString a = qs(data.first).trimmed(), b = qs(data.second).trimmed();
                const QString names[]
                    = {"Juntos (" + a + " y " + b + ")", a + " contra " + b, b + " contra " + a};
                return row >= 0 && row < 3 ? names[row] : QString();
            }}};
    // Each pair holds a heading and the int member that column reads from the row's figures.
    const std::pair<const char *, int HeadToHeadFigures::*> figureFields[]
        = {{"Juegos", &HeadToHeadFigures::games},
           {"Ganados", &HeadToHeadFigures::won},
           {"Perdidos", &HeadToHeadFigures::lost},
           {"PtsGan", &HeadToHeadFigures::pointsWon},
           {"PtsPer", &HeadToHeadFigures::pointsLost},
           {"Dinero", &HeadToHeadFigures::money}};
    for (const auto &[heading, field] : figureFields) {
        ui::BrowseColumn column{.heading = heading,
                                .picture = "###,###",
                                .alignment = Qt::AlignRight,
                                .value = [&rowsOf, f = field](int row) -> QVariant {
                                    return row >= 0 && row < 3 ? rowsOf[std::size_t(row)]->*f : 0;
                                }};
        // Only the money column gets a sign-dependent text colour.
        if (field == &HeadToHeadFigures::money)
            column.foreground = [](const QVariant &v, int) { return ui::signedText(v.toDouble()); };
        figureColumns.push_back(std::move(column));
    }
    // The figures browse always has exactly three rows.
    figures->showRows(std::move(figureColumns))->setRowCount([] { return 3; });

    // Wraps a getter for one game field with a bounds check; rows outside data.games give an empty
    // QVariant.
    auto gameCell = [&data](auto get) {
        return [&data, get](int row) -> QVariant {
            if (row < 0 || std::size_t(row) >= data.games.size())
                return {};
            return get(data.games[std::size_t(row)]);
        };
    };
    std::vector<ui::BrowseColumn> gameColumns = {
        {.heading = "FechaJuego",
         .width = games->widthFor("FechaJuego", "00/00/0000"),
         .value = gameCell([](const HeadToHeadGame &g) { return QVariant::fromValue(g.date); })}};
    // Seats 0 to 3 of each game are shown as the two winners and then the two losers.
    const char *seatHeadings[] = {"Gana1", "Gana2", "Perd1", "Perd2"};
    for (int i = 0; i < 4; ++i)
        gameColumns.push_back(
            {.heading = seatHeadings[i], .value = gameCell([i](const HeadToHeadGame &g) {
                                             return QVariant(qs(g.seats[std::size_t(i)]));
                                         })});
    gameColumns.push_back(
        {.heading = "Pts",
         .alignment = Qt::AlignRight,
         .value = gameCell([](const HeadToHeadGame &g) { return QVariant(g.points); })});
    gameColumns.push_back({.heading = "Just", .value = gameCell([](const HeadToHeadGame &g) {
                                                  // Shows "Si" for a justina and leaves the cell blank
                                                  // otherwise.
                                                  return QVariant(g.justina ? "Si" : "");
                                              })});
    gameColumns.push_back(
        {.heading = "Cobra",
         .width = games->widthFor("Cobra", "-99,999"),
         .picture = "##,###",
         .alignment = Qt::AlignRight,
         .value = gameCell([](const HeadToHeadGame &g) { return QVariant(g.collected); })});
    gameColumns.push_back(
        {.heading = "Paga",
         .width = games->widthFor("Paga", "-99,999"),
         .picture = "##,###",
         .alignment = Qt::AlignRight,
         .value = gameCell([](const HeadToHeadGame &g) { return QVariant(g.paid); })});
    gameColumns.push_back({.heading = "Como",
                           .width = games->widthFor("Como", "Juntos"),
                           .value = gameCell([](const HeadToHeadGame &g) {
                               return QVariant(g.together ? "Juntos" : "Contra");
                           })});
    // Row count follows data.games, which changes with each recompute.
    games->showRows(std::move(gameColumns))->setRowCount([&data] {
        return int(data.games.size());
    });

    auto *print = dlg.addBitmapButton(
        210,
        "BIMPRIMIR",
        "Ver e imprimir estos juegos",
        [&] { preview(HeadToHeadPage(data)); },
        ui::Dialog::Normal,
        "&Imprimir");
    ui::setStatusText(print, "Ver e imprimir estos juegos");
    auto *exit = dlg.addBitmapButton(
        240, "BSALIR", "Salir de este modulo", [&dlg] { dlg.end(); }, ui::Dialog::Cancel, "&Salir");
    ui::setStatusText(exit, "Salir de este modulo");
    // Either combo changing recomputes with both players and the current dates.
    for (QComboBox *combo : combos)
        QObject::connect(combo, &QComboBox::currentIndexChanged, &dlg, [&] { recompute(); });

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel("Jugador:"), 0, 0, Qt::AlignRight);
    grid->addWidget(combos[0], 0, 1);
    grid->addWidget(new QLabel("y el jugador:"), 0, 2, Qt::AlignRight);
    grid->addWidget(combos[1], 0, 3);
    grid->addWidget(new QLabel("desde el:"), 1, 0, Qt::AlignRight);
    grid->addWidget(first, 1, 1);
    grid->addWidget(new QLabel("y hasta el:"), 1, 2, Qt::AlignRight);
    grid->addWidget(last, 1, 3);
    grid->setColumnStretch(4, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(print);
    buttons->addWidget(exit);
    grid->addLayout(buttons, 0, 5, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    auto *v = new QVBoxLayout(dlg.body());
    v->addLayout(grid);
    v->addWidget(new QLabel("Lo que hicieron:"));
    v->addWidget(figures);
    v->addWidget(new QLabel("Sus juegos, el mas reciente primero:"));
    v->addWidget(games, 1);
    // Caps the figures browse at the header plus three 24-pixel rows and 8 pixels of margin; e.g.
    // a 30-pixel header gives 110.
    figures->setMaximumHeight(figures->horizontalHeader()->height() + 3 * 24 + 8);
    dlg.resize(900, 600);

    // Fills both browses before the window is shown; both pointers are set at this point.
    recompute();
    dlg.onStart([&] {
        ui::MSGINDLG(&dlg);
        combos[0]->setFocus();
    });
    dlg.run();
}

} // namespace reports
