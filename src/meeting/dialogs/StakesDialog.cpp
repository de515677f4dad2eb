/*
 * Edits the stakes of the three game outcomes, 3, 2 and 1 points, each with an amount for every
 * winner and for every loser. The loaded Stakes value is changed by the field validators and shown
 * live through the tax labels. On accept, every field is committed and checked again before
 * saveStakes writes the result. The return value is true when nothing was stored (load failure,
 * cancel, a refused amount, save failure) and false after a save.
 */
#include "core/Messages.h"
#include "meeting/Stakes.h"
#include "meeting/dialogs/MeetingDialogs.h"
#include "ui/BrowseModels.h"
#include "ui/Colors.h"
#include "ui/Dialog.h"
#include "ui/EditField.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace meeting {

namespace {

constexpr char kHelp[] = "Actu_CDJ";

struct Level
{
    int points;
    const char *caption;
    int firstControl;
};

// firstControl is the winner field's id; the loser field is firstControl + 1 and the tax label
// firstControl + 2, giving 1-3, 11-13 and 21-23.
const Level kLevels[] = {
    {3, "Cuando los perdedores no logran ganar ni un solo punto (Triple o Zapato)", 1},
    {2, "Cuando los perdedores ganan menos de la mitad de los puntos (Doble)", 11},
    {1, "Cuando los perdedores ganan mas de la mitad de los puntos (Sencillo)", 21},
};

} // namespace

bool CAPJUEMICU()
{
    auto loaded = loadStakes();
    if (!loaded) {
        core::ERRSIS(loaded.status().toString());
        return true;
    }
    Stakes stakes = *loaded;

    ui::Dialog dlg("Modificar cuotas del domino", kHelp);
    auto *v = new QVBoxLayout(dlg.body());
    auto *intro = new QLabel(
        "Los importes que definas aqui son lo que cada jugador gana o pierde en cada juego. "
        "Si el importe que paga cada perdedor es mayor que el que recibe cada ganador, la "
        "diferencia genera \"impuestos\" para pagar el consumo de la reunion. El sistema "
        "lleva las cuentas por ti. Oprime F1 para consultar el manual.");
    intro->setWordWrap(true);
    v->addWidget(intro);

    struct Edits
    {
        int points;
        ui::EditField *winner, *loser;
    };
    std::vector<Edits> edits;
    for (const Level &level : kLevels) {
        // The array index is points - 1: 3 points uses index 2.
        const std::size_t i = std::size_t(level.points - 1);
        auto *winner = dlg.addEdit(level.firstControl);
        auto *loser = dlg.addEdit(level.firstControl + 1);
        winner->setNumberValue(stakes.winners[i], "###,###");
        // Losers are stored as positive amounts but shown negated: a stored 15 shows as -15.
        loser->setNumberValue(-stakes.losers[i], "###,###");
        winner->setColors(ui::kWhite, ui::kDarkGreen);
        loser->setColors(ui::kYellow, ui::kDarkRed);
        // The tax label reads the live `stakes`, which the validators update before calling
        // dlg.refresh().
        auto *tax = dlg.addText(level.firstControl + 2, [&stakes, level] {
            return ui::formatCell(double(stakes.tax(level.points)), "###,###");
        });
        const auto validate = [&dlg, &stakes, i](ui::EditField *field, bool isLoser) {
            // The amount is rounded to the nearest integer, so 12.6 becomes 13.
            const int amount = int(std::lround(field->numberValue()));
            if (const std::string problem = stakeProblem(amount, isLoser); !problem.empty()) {
                core::ERROR(problem, kHelp);
                return false;
            }
            (isLoser ? stakes.losers : stakes.winners)[i] = isLoser ? std::abs(amount) : amount;
            dlg.refresh();
            return true;
        };
        winner->setValid([validate, winner] { return validate(winner, false); });
        loser->setValid([validate, loser] { return validate(loser, true); });
        edits.push_back({level.points, winner, loser});

        auto *group = new QGroupBox(level.caption);
        auto *form = new QFormLayout(group);
        form->addRow("Importe que RECIBIRA cada ganador:", winner);
        form->addRow("Importe que PAGARA cada perdedor:", loser);
        form->addRow("Importe TOTAL que se generara de impuestos en el juego:", tax);
        v->addWidget(group);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(
        dlg.addBitmapButton(151, "BACEPTAR", "Grabar las cuotas y Salir", [&dlg] { dlg.end(); }));
    buttons->addWidget(dlg.addBitmapButton(
        161,
        "BCANCELAR",
        "No modificar las cuotas y Salir",
        [&dlg] { dlg.end(); },
        ui::Dialog::Cancel));
    v->addLayout(buttons);
    dlg.addMessageLine();

    // A cancelled dialog returns at once, leaving the file untouched.
    if (!dlg.run())
        return true;
    // Escape or the close box accept what is typed without leaving the field.
    for (const Edits &e : edits) {
        const std::size_t i = std::size_t(e.points - 1);
        for (ui::EditField *f : {e.winner, e.loser})
            f->commit();
        // Each field is re-read after commit, since a value typed without leaving its field has
        // not passed through its validator.
        const int winner = int(std::lround(e.winner->numberValue()));
        const int loser = std::abs(int(std::lround(e.loser->numberValue())));
        for (const auto &problem : {stakeProblem(winner, false), stakeProblem(loser, true)})
            if (!problem.empty()) {
                core::ERROR(problem, kHelp);
                // One refused amount abandons the whole save, including levels already copied into
                // `stakes`.
                return true;
            }
        stakes.winners[i] = winner;
        stakes.losers[i] = loser;
    }
    if (const core::Status st = saveStakes(stakes); !st) {
        core::ERRSIS(st.toString());
        return true;
    }
    // The message is shown only after a successful save, just before false is returned.
    core::QORMSG("IN",
                 "Abandonare el modulo de captura para que a partir de ahora entren en vigor "
                 "las nuevas capturas o modificaciones",
                 {},
                 kHelp);
    return false;
}

} // namespace meeting
