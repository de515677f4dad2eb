// The control window of an open tournament, offscreen, as a person uses it: a tournament of
// four played game by game through the focus chain (Enter on a game, Tab to the tantos,
// digits, Tab, Enter on "Aceptar"), a swap and a Justina, an abnormal end confirmed, a
// refused result corrected, the fee typed, a participant's account and a club row opened
// from their lists; then the standings the window shows, the tables as an independent
// reader sees them, and the indexes checked.

#include "TournamentData.h"

#include "core/Session.h"
#include "meeting/Catalogs.h"
#include "meeting/Stakes.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/DialogDriving.h"
#include "support/IndependentReader.h"
#include "support/Process.h"
#include "support/QtTestMain.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "tournament/Definition.h"
#include "tournament/TournamentFile.h"
#include "tournament/dialogs/TournamentDialogs.h"
#include "ui/Browse.h"
#include "ui/Colors.h"
#include "ui/Dialog.h"
#include "ui/EditField.h"

#include <QCheckBox>
#include <QLabel>

using namespace testsupport;
using core::Date;

namespace {

const Date kToday = Date::fromYmd(2024, 3, 15);
const std::string kAbnormal
    = "La pareja ganadora debe tener mas de 100 tantos para dar por terminado el juego a menos "
      "que sea debido a que el tiempo se agoto.\r\nEstas seguro de dar por terminado este "
      "juego? (Para mayor informacion oprime la tecla [F1])";
const std::string kLosersAbove
    = "Los tantos que los perdedores ganaron no pueden ser mas que los de los ganadores";

QString text(QWidget *w, int id)
{
    if (auto *label = qobject_cast<QLabel *>(ctl(w, id)))
        return label->text().trimmed();
    return ctl<QLineEdit>(w, id)->text().trimmed();
}

QVariant cell(QWidget *w, int list, int row, int column, int role = Qt::DisplayRole)
{
    return ctl<ui::Browse>(w, list)->model()->index(row, column).data(role);
}

// The rows of a list, the given columns joined by '|'.
QStringList rows(QWidget *w, int list, const std::vector<int> &columns)
{
    QStringList out;
    const int count = ctl<ui::Browse>(w, list)->model()->rowCount();
    for (int r = 0; r < count; ++r) {
        QStringList cells;
        for (int c : columns)
            cells << cell(w, list, r, c).toString().trimmed();
        out << cells.join('|');
    }
    return out;
}

} // namespace

class TestControlWindow : public QObject
{
    Q_OBJECT

    TempDir *m_dir = nullptr;

private slots:
    void init()
    {
        m_dir = new TempDir;
        QVERIFY(startClub(m_dir->path(), kToday));
        QVERIFY(addPlayer("ANA", "Ana Lopez", 520));
        QVERIFY(addPlayer("BETO", "Beto Diaz", 480));
        QVERIFY(addPlayer("CARL", "Carlos Ruiz", 500));
        QVERIFY(addPlayer("DORA", "Dora Gil", 610));
        auto concepts = store::ABREARCHIVO("Concepto");
        QVERIFY(concepts);
        QVERIFY(meeting::appendConcept(*concepts, "REF", "Refrescos"));
        store::CIERRA(*concepts);
        // The tournament of the four, seats drawn from a fixed seed.
        QVERIFY(generateTournament(kToday, 4));
    }
    void cleanup()
    {
        store::CIERRA();
        delete m_dir;
    }

    void aTournamentOfFourPlayedByKeys()
    {
        ScriptedMessages messages;
        messages.expect("NY", kAbnormal, true).expect("ERROR", kLosersAbove);
        QStringList games, standings;
        QStringList gamesAfterFirst;
        bool yellow = false, plain = false;
        ModalScript script;
        script
            .then([&](QWidget *w) {
                QVERIFY(w->minimumSizeHint().width() <= 1366);
                QVERIFY(w->minimumSizeHint().height() <= 768);
                QCOMPARE(focused(), ctl(w, 60));
                QCOMPARE(text(w, 1), QString("15/03/2024"));
                QCOMPARE(text(w, 2), QString("1"));
                QVERIFY(!ctl(w, 6)->isEnabled());

                // Game 1: a Doble, 120 to 50.
                press(Qt::Key_Return);
                QCOMPARE(focused(), ctl(w, 5));
                QCOMPARE(text(w, 3), QString("1"));
                QVERIFY(ctl(w, 11)->isEnabled());
                press(Qt::Key_Tab);
                QCOMPARE(focused(), ctl(w, 6));
                typeKeys("120"); // fills the field, which moves on
                QCOMPARE(focused(), ctl(w, 8));
                QCOMPARE(text(w, 9), QString("3"));
                fill("50");
                QCOMPARE(focused(), ctl(w, 11));
                QCOMPARE(text(w, 9), QString("2"));
                press(Qt::Key_Return);
                QCOMPARE(focused(), ctl(w, 60));
                QCOMPARE(text(w, 3), QString("0"));
                QVERIFY(!ctl(w, 6)->isEnabled());
                gamesAfterFirst = rows(w, 60, {0, 6, 8, 9, 10, 11});
                plain = !cell(w, 60, 1, 2, Qt::ForegroundRole).isValid();

                // Game 2: the other pair won, by time, 90 to 44, with a Justina.
                press(Qt::Key_Down);
                press(Qt::Key_Return);
                QCOMPARE(focused(), ctl(w, 5));
                const QString first = text(w, 4), second = text(w, 7);
                press(Qt::Key_Return); // CPar
                QCOMPARE(focused(), ctl(w, 6));
                QCOMPARE(text(w, 4), second);
                QCOMPARE(text(w, 7), first);
                fill("90"); // the abnormal end, confirmed
                QCOMPARE(focused(), ctl(w, 8));
                fill("44");
                QCOMPARE(focused(), ctl(w, 11));
                QCOMPARE(text(w, 9), QString("2"));
                press(Qt::Key_Backtab);
                QCOMPARE(focused(), ctl(w, 10));
                press(Qt::Key_Space);
                QVERIFY(ctl<QCheckBox>(w, 10)->isChecked());
                press(Qt::Key_Tab);
                QCOMPARE(focused(), ctl(w, 11));
                press(Qt::Key_Return);
                QCOMPARE(focused(), ctl(w, 60));

                // Game 3: losers typed above the winners are refused and corrected: a Zapato.
                press(Qt::Key_Down);
                press(Qt::Key_Return);
                press(Qt::Key_Tab);
                typeKeys("101");
                QCOMPARE(focused(), ctl(w, 8));
                fill("120");
                QCOMPARE(focused(), ctl(w, 8)); // refused, the text selected
                fill("0");
                QCOMPARE(focused(), ctl(w, 11));
                QCOMPARE(text(w, 9), QString("3"));
                press(Qt::Key_Return);

                // The fee, typed in its field.
                QVERIFY(reach(ctl(w, 30)));
                fill("100");
                QCOMPARE(text(w, 36), QString("180"));
                QCOMPARE(text(w, 40), QString("400"));

                // The leader's account, then "Agregar" with nothing typed.
                QVERIFY(reach(ctl(w, 90)));
                press(Qt::Key_Return); // the next steps work the account dialog
                QVERIFY(reactivate(w));
                QVERIFY(reach(ctl(w, 71)));
                press(Qt::Key_Return); // the club row dialog
                QVERIFY(reactivate(w));
                QCOMPARE(ctl<ui::Browse>(w, 70)->model()->rowCount(), 3);

                games = rows(w, 60, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
                standings = rows(w, 90, {0,  1,  3,  4,  5,  6,  8,  10, 11, 12,
                                         13, 14, 15, 16, 22, 24, 25, 27, 30, 32});
                yellow = cell(w, 90, 2, 0, Qt::BackgroundRole).value<QColor>() == ui::kYellow
                         && !cell(w, 90, 3, 0, Qt::BackgroundRole).isValid();
                clickCentre(ctl(w, 240));
            })
            .then([&](QWidget *w) {
                QCOMPARE(w->windowTitle(), QString("Cuentas del participante"));
                QCOMPARE(focused(), ctl(w, 23));
                fill("20");
                QCOMPARE(focused(), ctl(w, 33));
                QCOMPARE(text(w, 24).remove(','), QString("250"));
                QVERIFY(reach(ctl(w, 151)));
                press(Qt::Key_Return);
            })
            .then([&](QWidget *w) {
                QCOMPARE(w->windowTitle(), QString("Cuentas de la reunion"));
                QVERIFY(reach(ctl(w, 151)));
                press(Qt::Key_Return);
            });
        tournament::TORNEOLS("0001");
        QVERIFY(script.done());
        QVERIFY(messages.done());
        // CARL and BETO beat ANA and DORA 120 to 50 (a Doble); DORA and CARL, swapped in,
        // beat BETO and ANA 90 to 44 by time (a Doble, the bound is 45) with a Justina;
        // DORA and BETO beat CARL and ANA 101 to 0 (a Zapato).
        QCOMPARE(gamesAfterFirst, QStringList({"1|2|120|50|20|25", "2|0|0|0|0|0", "3|0|0|0|0|0"}));
        QCOMPARE(games,
                 QStringList({"1|1|CARL|BETO|ANA|DORA|2||120|50|20|25",
                              "2|1|DORA|CARL|BETO|ANA|2|Si|90|44|40|50",
                              "3|1|DORA|BETO|CARL|ANA|3||101|0|30|45"}));
        // BETO and DORA: 5 points won, 2 lost, 2 games to 1; the tantos put BETO first
        // (+125 against +77). The fee of 100 makes a pot of 400: 180, 100 and 60 for the
        // first three, 60 for the club. The performance shown is the rating plus the points
        // difference. BETO took 20 of other income in his account.
        //    Lug|Inic|DifPts|DifJue|DifTan|Desempe|SALDO|PtsG|PtsP|JuJu|JuGa|JuPe|TanG|TanP|
        //    PremTor|OtrIng|TotIng|Insc|TotEgr|XJgos
        QCOMPARE(standings,
                 QStringList({"1|BETO|3|1|125|483.000|100|5|2|3|2|1|265|140|180|20|200|100|100|0",
                              "2|DORA|3|1|77|613.000|45|5|2|3|2|1|241|164|100|0|100|100|100|45",
                              "3|CARL|1|1|15|501.000|-25|4|3|3|2|1|210|195|60|0|60|100|100|15",
                              "4|ANA|-7|-3|-217|513.000|-220|0|7|3|0|3|94|311|0|0|0|100|100|-"
                              "120"}));
        QVERIFY(yellow);
        QVERIFY(plain);

        // The tables, as an independent reader sees them: the games with their amounts, the
        // club's two rows of the date (the games' tax 10 + 20 + 30, the pot's 60) with their
        // balances, the fee, BETO's other income; the tantos in "Torneo.INI"; every index
        // sound.
        const auto &dir = m_dir->path();
        QCOMPARE(readTable(dir, "JUEGOS.DBF"),
                 QStringList({"1 - 20240315|CARL|BETO|ANA|DORA|2|F|20|25",
                              "2 - 20240315|DORA|CARL|BETO|ANA|2|T|40|50",
                              "3 - 20240315|DORA|BETO|CARL|ANA|3|F|30|45"}));
        QCOMPARE(readTable(dir, "CTASCLUB.DBF"),
                 QStringList({"1 - 20240315|Impuestos|@@@|~|60|~|60",
                              "2 - 20240315|ImpuestosTorneo|@@@|~|60|~|120"}));
        QCOMPARE(readTable(dir, "TORNEOSR.DBF"),
                 QStringList({"1 - 1|20240315|LAR|4|100|45|25|15|15"}));
        QCOMPARE(readTable(dir, "INGEGRSE.DBF"), QStringList({"1 - 20240315|BETO|20|0"}));
        auto file = tournament::readTournamentFile(3);
        QVERIFY(file);
        QCOMPARE(file->tantos,
                 (std::vector<tournament::GameTantos>{{120, 50}, {90, 44}, {101, 0}}));
        const auto verified = runProcess({ZARVENDO_ADMIN, "verify", dir.string()});
        QVERIFY2(verified.exitCode == 0, verified.out.c_str());
    }

    // Another copy of the program enters a result while the window waits: the window shows
    // it, and the standings it makes, at its next refresh.
    void anotherCopysResultShowsAtTheNextRefresh()
    {
        ModalScript script;
        script.then([&](QWidget *w) {
            QCOMPARE(cell(w, 60, 0, 6).toString().trimmed(), QString("0"));
            const auto other = runProcess(
                {ZARVENDO_ADMIN, "tournament-result", m_dir->path().string(), "1", "101", "0"});
            QCOMPARE(other.exitCode, 0);
            QTRY_COMPARE_WITH_TIMEOUT(cell(w, 60, 0, 6).toString().trimmed(), QString("3"), 5000);
            QCOMPARE(cell(w, 60, 0, 8).toString().trimmed(), QString("101"));
            QCOMPARE(cell(w, 90, 0, 3).toString().trimmed(), QString("3"));
            QCOMPARE(text(w, 21), QString("15")); // the stakes as they were
            clickCentre(ctl(w, 240));
        });
        tournament::TORNEOLS("0001");
        QVERIFY(script.done());
    }
};

ZARVENDO_QTEST_MAIN(TestControlWindow)
#include "tst_control_window.moc"
