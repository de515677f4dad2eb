/*
 * Shows how a player's rating at one meeting was formed: the player and meeting choosers, his
 * games with their transfers, earlier meetings with their weights, the formula, and a notice when
 * stored figures differ. Every label and browse column reads the single `shown` value through
 * lambdas captured by reference. explain() replaces shown.e via club::explainRating and refreshes
 * everything. meetingsOf refills the meeting chooser from club::ratedMeetings. The initial player,
 * meetings and explanation are set before the change signals are connected. Afterwards, a new
 * player refills the meetings with the newest selected, and a new meeting only re-explains.
 */
#include "club/RatingExplanation.h"
#include "core/Helpers.h"
#include "core/Messages.h"
#include "meeting/dialogs/MeetingDialogs.h"
#include "ui/Browse.h"
#include "ui/BrowseModels.h"
#include "ui/Colors.h"
#include "ui/Dialog.h"
#include "ui/EditField.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace meeting {

namespace {

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

// Always three decimals: 12.5 gives "12.500".
QString fixed(double value)
{
    return QString::number(value, 'f', 3);
}

QString signedFixed(double value)
{
    // A plus sign is added for zero and positive values; negatives keep their own minus. So 12.5
    // gives "+12.500", 0 gives "+0.000", -3 gives "-3.000".
    return (value >= 0 ? "+" : "") + fixed(value);
}

// What the window shows of one explanation; the lists read it through their columns.
struct Shown
{
    club::RatingExplanation e;
    std::vector<core::Date> meetings; // of the chosen player, newest first
};

// A value as the ratings table keeps it: the stored figure and the explained one agree when
// they read the same there.
bool sameAsStored(double explained, double stored)
{
    // Both values are formatted with the same picture, so differences finer than what it shows do
    // not count as disagreement.
    return core::formatNumber(explained, "######.###") == core::formatNumber(stored, "######.###");
}

} // namespace

void showRatingExplanation(const std::vector<std::string> &players,
                           const std::string &initials,
                           std::optional<core::Date> date)
{
    Shown shown;
    std::vector<std::string> choices = players;
    // The requested initials are put first when `players` lacks them, so the chooser can always
    // select them.
    if (std::find(choices.begin(), choices.end(), initials) == choices.end())
        choices.insert(choices.begin(), initials);

    ui::Dialog dlg("Explicacion del desempeño", "Expl_Des");
    auto *who = dlg.addComboBox(1);
    ui::setStatusText(who, "Seleccionar el jugador cuyo desempeño quieres entender");
    for (const std::string &p : choices)
        who->addItem(qs(p).trimmed(), qs(p));
    auto *when = dlg.addComboBox(2);
    ui::setStatusText(when, "Seleccionar la reunion que quieres entender");
    auto *start = dlg.addText(
        3, [&] { return "Desempeño al iniciar la reunion: " + fixed(shown.e.startRating); });

    auto *games = dlg.addBrowse(10);
    // `g` binds to the member, not to one explanation. Move-assigning shown.e in explain()
    // therefore changes what the columns read without rebuilding them.
    const auto &g = shown.e.games;
    // Turns a per-game accessor into a row getter. Rows outside the current games give an empty
    // QVariant, so a stale row count cannot index past the end.
    auto gameCell = [&g](auto get) {
        return [&g, get](int row) -> QVariant {
            return row >= 0 && std::size_t(row) < g.size() ? QVariant(get(g[std::size_t(row)]))
                                                           : QVariant();
        };
    };
    const QString figure = "-9999.999", seatSample = "WWWW";
    std::vector<ui::BrowseColumn> gameColumns
        = {{.heading = "Jgo",
            .alignment = Qt::AlignRight,
            .value = gameCell([](const club::ExplainedGame &x) { return x.number; })}};
    for (int i = 0; i < 4; ++i)
        gameColumns.push_back(
            {.heading = i < 2 ? QString("Gana%1").arg(i + 1) : QString("Perd%1").arg(i - 1),
             .width = games->widthFor("Gana1", seatSample),
             .value = gameCell(
                 [i](const club::ExplainedGame &x) { return qs(x.seats[std::size_t(i)]); })});
    gameColumns.push_back(
        {.heading = "Pts",
         .alignment = Qt::AlignRight,
         .value = gameCell([](const club::ExplainedGame &x) { return x.value; })});
    for (int i = 0; i < 4; ++i)
        gameColumns.push_back({.heading = QString("Des%1").arg(i + 1),
                               .width = games->widthFor("Des1", "9999.999"),
                               .picture = "####.###",
                               .alignment = Qt::AlignRight,
                               .value = gameCell([i](const club::ExplainedGame &x) {
                                   return x.start[std::size_t(i)];
                               })});
    // A member pointer per GameTransfer amount, so the four sum columns share one column builder.
    const std::pair<const char *, double club::rating::GameTransfer::*> sums[]
        = {{"ParejaG", &club::rating::GameTransfer::winners},
           {"ParejaP", &club::rating::GameTransfer::losers},
           {"Mesa", &club::rating::GameTransfer::table},
           {"Traspaso", &club::rating::GameTransfer::transfer}};
    for (const auto &[heading, member] : sums)
        gameColumns.push_back({.heading = heading,
                               .width = games->widthFor(heading, "99999.999"),
                               .picture = "#####.###",
                               .alignment = Qt::AlignRight,
                               .value = gameCell([m = member](const club::ExplainedGame &x) {
                                   return x.transfer.*m;
                               })});
    gameColumns.push_back(
        {.heading = "SuCambio",
         .width = games->widthFor("SuCambio", figure),
         .picture = "###.###",
         .alignment = Qt::AlignRight,
         .value = gameCell([](const club::ExplainedGame &x) { return x.change(); }),
         .foreground = [](const QVariant &v, int) { return ui::signedText(v.toDouble()); }});
    // The player's seat: winners green, losers red.
    for (int i = 1; i <= 4; ++i)
        gameColumns[std::size_t(i)].foreground = [&g, i](const QVariant &, int row) {
            if (row < 0 || std::size_t(row) >= g.size() || g[std::size_t(row)].seat != i - 1)
                return QColor();
            return i <= 2 ? ui::kDarkGreen : ui::kDarkRed;
        };
    // The row count is a lambda, so each refresh reads the size of the current explanation.
    games->showRows(std::move(gameColumns))->setRowCount([&g] { return int(g.size()); });

    auto *dayChange = dlg.addText(11, [&] {
        QString text = "Cambio en la reunion (suma de sus cambios): " + signedFixed(shown.e.gain)
                       + " en " + QString::number(g.size()) + " juegos";
        // The stored gain is shown only when the explanation has one.
        if (shown.e.storedGain)
            text += "   (guardado: " + signedFixed(*shown.e.storedGain) + ")";
        return text;
    });

    auto *earlier = dlg.addBrowse(20);
    const auto &m = shown.e.earlier;
    // Same guard as gameCell, over the earlier meetings.
    auto earlierCell = [&m](auto get) {
        return [&m, get](int row) -> QVariant {
            return row >= 0 && std::size_t(row) < m.size() ? QVariant(get(m[std::size_t(row)]))
                                                           : QVariant();
        };
    };
    earlier
        ->showRows(
            {{.heading = "Anterior",
              .alignment = Qt::AlignRight,
              .value = earlierCell([](const club::EarlierMeeting &x) { return x.k; })},
             {.heading = "Fecha",
              .width = earlier->widthFor("Fecha", "00/00/0000"),
              .value = earlierCell(
                  [](const club::EarlierMeeting &x) { return QVariant::fromValue(x.date); })},
             {.heading = "Cambio",
              .width = earlier->widthFor("Cambio", figure),
              .picture = "####.###",
              .alignment = Qt::AlignRight,
              .value = earlierCell([](const club::EarlierMeeting &x) { return x.gain; }),
              .foreground = [](const QVariant &v, int) { return ui::signedText(v.toDouble()); }},
             {.heading = "Peso %",
              .alignment = Qt::AlignRight,
              .value = earlierCell([](const club::EarlierMeeting &x) { return x.weight; })},
             {.heading = "Aporte",
              .width = earlier->widthFor("Aporte", figure),
              .picture = "####.###",
              .alignment = Qt::AlignRight,
              .value = earlierCell([](const club::EarlierMeeting &x) { return x.contribution; })}})
        ->setRowCount([&m] { return int(m.size()); });

    auto *formula = dlg.addText(21, [&] {
        const club::RatingExplanation &e = shown.e;
        const int n = int(e.games.size());
        // The divisor is at least 100: 12 games give 100, 130 games give 130. The sign is picked
        // from weighted - gain and the absolute value is printed. For example, gain 20 and
        // weighted 15 read "(20.000 - 5.000) / 100 x 100".
        QString text = "Desempeño = 500 + (" + fixed(e.gain) + " "
                       + (e.weighted - e.gain < 0 ? "- " : "+ ")
                       + fixed(std::abs(e.weighted - e.gain)) + ") / "
                       + QString::number(std::max(100, n)) + " x 100 = " + fixed(e.rating);
        if (e.storedRating)
            text += "   (guardado: " + fixed(*e.storedRating) + ")";
        return text;
    });
    auto *stale = dlg.addText(22, [&]() -> QString {
        const club::RatingExplanation &e = shown.e;
        if (!e.storedRating)
            return "No hay desempeño guardado de este jugador en esta reunion.";
        // A missing stored gain does not count as a disagreement; only the rating must then match.
        if (sameAsStored(e.rating, *e.storedRating)
            && (!e.storedGain || sameAsStored(e.gain, *e.storedGain)))
            return {};
        return "Lo guardado se calculo con otros datos de reuniones anteriores; \"Reordenar\" "
               "lo pone al dia.";
    });
    for (QLabel *label : {start, dayChange, formula})
        label->setStyleSheet("color: rgb(0,0,128);");
    stale->setStyleSheet("color: rgb(128,0,0);");
    auto *hint = new QLabel("Los juegos de la reunion usan los desempeños con que empezaron los "
                            "cuatro jugadores; el que pierde entrega al que gana.");
    hint->setStyleSheet("color: rgb(128,128,128);");
    hint->setWordWrap(true);
    auto *exit = dlg.addBitmapButton(
        240, "BSALIR", "Salir de este modulo", [&dlg] { dlg.end(); }, ui::Dialog::Cancel);

    // On failure the error is shown and the previous explanation stays on screen.
    auto explain = [&] {
        const std::string player = who->currentData().toString().toStdString();
        const core::Date chosen = when->currentData().value<core::Date>();
        auto e = club::explainRating(player, chosen);
        if (!e) {
            core::ERRSIS(e.status().toString());
            return;
        }
        shown.e = std::move(*e);
        games->refresh();
        earlier->refresh();
        dlg.refresh();
    };
    auto meetingsOf = [&](std::optional<core::Date> wanted) {
        const std::string player = who->currentData().toString().toStdString();
        auto dates = club::ratedMeetings(player);
        if (!dates) {
            core::ERRSIS(dates.status().toString());
            return;
        }
        shown.meetings = std::move(*dates);
        // The blocker keeps the clear and refill from firing explain() once per index change.
        const QSignalBlocker block(when);
        when->clear();
        for (const core::Date &d : shown.meetings)
            when->addItem(qs(d.display()), QVariant::fromValue(d));
        // A wanted date with no rated meeting is still offered, at the top, so the requested
        // meeting can be chosen.
        if (wanted
            && std::find(shown.meetings.begin(), shown.meetings.end(), *wanted)
                   == shown.meetings.end())
            when->insertItem(0, qs(wanted->display()), QVariant::fromValue(*wanted));
        // With no wanted date, index 0 (the newest meeting) is chosen. A findData miss of -1 also
        // ends at 0 through std::max.
        const int at = wanted ? when->findData(QVariant::fromValue(*wanted)) : 0;
        when->setCurrentIndex(std::max(0, at));
    };
    who->setCurrentIndex(std::max(0, who->findData(qs(initials))));
    meetingsOf(date);
    explain();
    // Connected only after the initial setup, so the calls above do not trigger explain a second
    // time. A new player falls back to his newest meeting.
    QObject::connect(who, &QComboBox::currentIndexChanged, &dlg, [&] {
        meetingsOf(std::nullopt);
        explain();
    });
    QObject::connect(when, &QComboBox::currentIndexChanged, &dlg, [&] { explain(); });

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel("Jugador:"));
    top->addWidget(who);
    top->addSpacing(12);
    top->addWidget(new QLabel("Reunion:"));
    top->addWidget(when);
    top->addSpacing(12);
    top->addWidget(start, 1);
    auto *bottom = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->addWidget(formula);
    texts->addWidget(stale);
    texts->addWidget(hint);
    bottom->addLayout(texts, 1);
    bottom->addWidget(exit, 0, Qt::AlignBottom);
    auto *v = new QVBoxLayout(dlg.body());
    v->addLayout(top);
    v->addWidget(new QLabel("Sus juegos en la reunion:"));
    v->addWidget(games, 3);
    v->addWidget(dayChange);
    v->addWidget(new QLabel("Sus reuniones anteriores y lo que pesan en este desempeño:"));
    v->addWidget(earlier, 2);
    v->addLayout(bottom);
    dlg.resize(1120, 600);
    dlg.onStart([&] {
        ui::MSGINDLG(&dlg);
        who->setFocus();
    });
    dlg.run();
}

} // namespace meeting
