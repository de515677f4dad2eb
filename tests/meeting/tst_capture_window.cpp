// The game capture window driven offscreen: a whole meeting typed in through its fields
// (quick keys, initials, points, Justina), games stored, edited and deleted, the accounts and
// club rows with their two dialogs, a tournament date shown read-only, the way between
// meetings and the stakes button.

#include "core/Session.h"
#include "meeting/Capture.h"
#include "meeting/Catalogs.h"
#include "meeting/Stakes.h"
#include "meeting/dialogs/MeetingDialogs.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/DialogDriving.h"
#include "support/Keyboard.h"
#include "support/ModalDialogs.h"
#include "support/QtTestMain.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "ui/Browse.h"
#include "ui/Dialog.h"
#include "ui/EditField.h"
#include "ui/Sound.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPointer>

using namespace meeting;
using namespace testsupport;
using core::Date;

namespace {

const Date kDay = Date::fromYmd(2010, 12, 3);
const QColor kGreen(0, 128, 0), kRed(128, 0, 0), kWhite(255, 255, 255), kYellow(255, 255, 0);

// The capture controls, disabled on a tournament date.
const int kCaptureControls[] = {10, 12, 14, 16, 18, 19, 20, 21, 22, 45, 53};

// Reaches field `id` with Tab or Shift+Tab, types `text` over what it holds and leaves it
// (with Tab, unless it filled up and moved on by itself).
void type(QWidget *w, int id, const QString &text)
{
    reach(ctl(w, id));
    fill(text);
}

// The four players of a game, then its points (and Justina when asked), then "Aceptar".
void typeGame(QWidget *w, const QStringList &players, const QString &points, bool justina = false)
{
    for (int i = 0; i < 4; ++i)
        type(w, 10 + 2 * i, players[i]);
    type(w, 18, points);
    if (ctl<QCheckBox>(w, 19)->isChecked() != justina)
        click(w, 19);
    click(w, 20);
}

QString text(QWidget *w, int id)
{
    if (auto *label = qobject_cast<QLabel *>(ctl(w, id)))
        return label->text().trimmed();
    return ctl<QLineEdit>(w, id)->text().trimmed();
}

QModelIndex index(QWidget *w, int list, int row, int column)
{
    return ctl<ui::Browse>(w, list)->model()->index(row, column);
}

QString cell(QWidget *w, int list, int row, int column)
{
    return index(w, list, row, column).data().toString().trimmed();
}

// A list's rows as its cells joined by "|", blanks trimmed.
QStringList rowsOf(QWidget *w, int list, int from = 0, int to = -1)
{
    auto *model = ctl<ui::Browse>(w, list)->model();
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = from; c < (to < 0 ? model->columnCount() : to + 1); ++c)
            cells << cell(w, list, r, c);
        out << cells.join('|');
    }
    return out;
}

QColor colour(QWidget *w, int list, int row, int column, int role = Qt::ForegroundRole)
{
    return index(w, list, row, column).data(role).value<QColor>();
}

// Rows of a table, deleted ones left out, as the texts of the fields asked, in record order.
QStringList tableRows(const char *table, const std::vector<const char *> &fields)
{
    QStringList out;
    auto alias = store::ABREARCHIVO(table, true, false);
    if (!alias)
        return {"cannot open"};
    store::Table &t = *store::area(*alias);
    for (auto st = t.goTop(); st && !t.eof(); st = t.skip(1)) {
        if (t.deleted())
            continue;
        QStringList row;
        for (const char *f : fields) {
            const int i = t.fieldIndex(f);
            switch (t.fields()[std::size_t(i)].type) {
            case 'N':
                row << QString::number(t.getNumber(i));
                break;
            case 'D':
                row << QString::fromStdString(t.getDate(i).value_or(Date()).dtos());
                break;
            case 'L':
                row << (t.getLogical(i).value_or(false) ? "T" : "F");
                break;
            default:
                row << QString::fromStdString(t.getTrimmed(i));
            }
        }
        out << row.join(' ');
    }
    store::CIERRA(*alias);
    return out;
}

} // namespace

class TestCaptureWindow : public QObject
{
    Q_OBJECT

    testsupport::TempDir *m_dir = nullptr;

    static void append(const char *table, const std::function<void(store::Table &)> &fill)
    {
        auto alias = store::ABREARCHIVO(table);
        QVERIFY(alias);
        QVERIFY(store::LOCKR(1, 0, *alias));
        QVERIFY(store::LOCKR(1, -1, *alias));
        fill(*store::area(*alias));
        QVERIFY(store::LOCKR(0, -1, *alias));
        store::CIERRA(*alias);
    }
    static void player(const char *inic, const char *name, const char *stat = "")
    {
        auto alias = store::ABREARCHIVO("Jugador");
        QVERIFY(alias);
        QVERIFY(appendPlayer(*alias, inic, name, stat));
        store::CIERRA(*alias);
    }
    static void addConcept(const char *key, const char *description)
    {
        auto alias = store::ABREARCHIVO("Concepto");
        QVERIFY(alias);
        QVERIFY(appendConcept(*alias, key, description));
        store::CIERRA(*alias);
    }
    // A game written straight into `Juegos`, as another copy or the tournament would.
    static void game(const Date &date, const std::array<const char *, 4> &players, int points)
    {
        append("Juegos", [&](store::Table &t) {
            QVERIFY(t.setDate(t.fieldIndex("FECH"), date));
            for (int i = 0; i < 4; ++i)
                QVERIFY(t.setString(t.fieldIndex("JUG" + std::to_string(i + 1)),
                                    players[std::size_t(i)]));
            QVERIFY(t.setNumber(t.fieldIndex("JSDT"), points));
            QVERIFY(t.setNumber(t.fieldIndex("IMGA"), 10 * points));
            QVERIFY(t.setNumber(t.fieldIndex("IMPE"), 15 * points));
        });
    }

private slots:
    void init()
    {
        m_dir = new testsupport::TempDir;
        QVERIFY(store::createBlankInstallation(m_dir->path().string(), {}));
        core::Session::instance().setInstallationFolder(m_dir->path().string());
        // Winners receive 10, 20, 30 and losers pay 15, 25, 45 for 1, 2 and 3 points.
        QVERIFY(saveStakes(Stakes{{10, 20, 30}, {15, 25, 45}}));
        player("ANA", "Ana Lopez");
        player("BETO", "Beto Diaz");
        player("CARL", "Carlos Ruiz");
        player("DORA", "Dora Gil");
        player("PEPE", "Pepe Mora", "5");
    }
    void cleanup()
    {
        store::CIERRA();
        delete m_dir;
    }

    void aWholeMeetingThroughTheWindow()
    {
        testsupport::ScriptedMessages messages;
        addConcept("REF", "Refrescos");
        bool reachedTheEnd = false;
        onNextDialog([&](QWidget *w) {
            QCOMPARE(w->windowTitle(), QString("Captura de juegos"));
            QCOMPARE(dialogOf(w)->helpTopic(), QString("Actu_CEJ"));
            // No game yet: no date, one blank row per empty list, the short keys listed.
            QVERIFY(ctl<ui::EditField>(w, 1)->dateValue().isEmpty());
            QCOMPARE(text(w, 23), QString("Reunion:"));
            QCOMPARE(rowsOf(w, 26), QStringList({"||||||"}));
            QCOMPARE(rowsOf(w, 25), QStringList({"5|PEPE|Pepe Mora"}));
            // A meeting is typed from its date: the window starts there.
            QCOMPARE(focused(), ctl(w, 1));
            QCOMPARE(dialogOf(w)->messageLine()->text(), QString("Fecha de la Reunion"));

            // The date typed and left with Enter: the game of that meeting (still empty).
            typeKeys("03122010");
            QCOMPARE(focused(), ctl(w, 1));
            press(Qt::Key_Return);
            QCOMPARE(text(w, 1), QString("03/12/2010"));
            QCOMPARE(text(w, 5), QString("1"));
            QCOMPARE(focused(), ctl(w, 10));
            QCOMPARE(dialogOf(w)->messageLine()->text(), QString("Iniciales del 1er Ganador"));

            // Game 1: quick key 5 and initials typed in lower case; Doble with Justina.
            type(w, 10, "5");
            QCOMPARE(text(w, 10), QString("PEPE"));
            QCOMPARE(text(w, 11), QString("Pepe Mora"));
            QCOMPARE(focused(), ctl(w, 12));
            typeGame(w, {"5", "ana", "carl", "dora"}, "2", true);
            QCOMPARE(focused(), ctl(w, 10));
            QCOMPARE(rowsOf(w, 26), QStringList({"1|PEPE|ANA|CARL|DORA|2|Si"}));
            QCOMPARE(text(w, 5), QString("2"));
            QCOMPARE(text(w, 10), QString());
            QVERIFY(!ctl<QCheckBox>(w, 19)->isChecked());
            QCOMPARE(colour(w, 26, 0, 1), kGreen);
            QCOMPARE(colour(w, 26, 0, 3), kRed);
            QCOMPARE(tableRows("Juegos", {"FECH", "JUG1", "JUG2", "JSDT", "JUST", "IMGA", "IMPE"}),
                     QStringList({"20101203 PEPE ANA 2 T 40 50"}));
            // Temporary quick keys for the players without a short key.
            QCOMPARE(rowsOf(w, 25, 0, 1), QStringList({"5|PEPE", "A|ANA", "C|CARL", "D|DORA"}));

            // Game 2 with the temporary keys; then game 3, Triple.
            typeGame(w, {"a", "beto", "c", "d"}, "1");
            typeGame(w, {"c", "d", "b", "5"}, "3");
            QCOMPARE(rowsOf(w, 26),
                     QStringList({"1|PEPE|ANA|CARL|DORA|2|Si",
                                  "2|ANA|BETO|CARL|DORA|1|",
                                  "3|CARL|DORA|BETO|PEPE|3|"}));
            QCOMPARE(text(w, 5), QString("4"));
            QVERIFY(text(w, 4).toInt() > 0); // the ratings gave the meeting its number

            // The stakes in force: Doble undoubled from game 1, Triple and Sencillo current.
            const QStringList stakes = {"- 0 -",
                                        "30",
                                        "-45",
                                        "30",
                                        "001 - 050",
                                        "20",
                                        "-25",
                                        "10",
                                        "051 - 100",
                                        "10",
                                        "-15",
                                        "10"};
            for (int i = 0; i < 12; ++i)
                QCOMPARE(text(w, 31 + i), stakes[i]);
            QCOMPARE(ctl<QLabel>(w, 32)->palette().color(QPalette::Window), kGreen);
            QCOMPARE(ctl<QLabel>(w, 33)->palette().color(QPalette::WindowText), kYellow);

            // The accounts: tax 20 + 10 + 30; CARL and DORA won 1 (3 points), lost 2 (3).
            // Sorted by points difference, then games difference.
            QCOMPARE(rowsOf(w, 51, 1, 13),
                     QStringList({"ANA|2|2|0|2|3|0|3|50|0|0|0|50",
                                  "CARL|3|1|2|-1|3|3|0|30|0|65|0|-35",
                                  "DORA|3|1|2|-1|3|3|0|30|0|65|0|-35",
                                  "PEPE|2|1|1|0|2|3|-1|40|0|45|0|-5",
                                  "BETO|2|1|1|0|1|3|-2|10|0|45|0|-35"}));
            QVERIFY(ctl<ui::Browse>(w, 51)->isColumnHidden(0));
            QCOMPARE(colour(w, 51, 1, 1), kYellow); // CARL's balance is negative
            QCOMPARE(colour(w, 51, 1, 1, Qt::BackgroundRole), kRed);
            QCOMPARE(colour(w, 51, 0, 1), kWhite);
            QCOMPARE(colour(w, 51, 0, 1, Qt::BackgroundRole), kGreen);
            QCOMPARE(colour(w, 51, 0, 8, Qt::BackgroundRole), kGreen); // ANA's DifP
            QCOMPARE(colour(w, 51, 4, 8, Qt::BackgroundRole), kRed);   // BETO's DifP
            QCOMPARE(colour(w, 51, 1, 5), kRed);                       // CARL's DifJ
            QCOMPARE(colour(w, 51, 0, 3), kGreen);                     // JGa
            QCOMPARE(colour(w, 51, 0, 11), kRed);                      // EgXJ
            QCOMPARE(cell(w, 51, 0, 14), QString("500.000"));          // a first meeting
            QCOMPARE(rowsOf(w, 52),
                     QStringList({"/  /|Saldo Anterior||0.00|0|0|0",
                                  "03/12/2010|Impuestos|@@@|0.00|60|0|60"}));
            QCOMPARE(colour(w, 52, 1, 4), kGreen);

            // Game 2 loaded by a double click, turned into a Triple and stored again.
            doubleClick(w, 26, 1);
            QCOMPARE(text(w, 5), QString("2"));
            QCOMPARE(text(w, 10), QString("ANA"));
            QCOMPARE(text(w, 13), QString("Beto Diaz"));
            QCOMPARE(text(w, 18), QString("1"));
            type(w, 18, "3");
            click(w, 20);
            QCOMPARE(rowsOf(w, 26).at(1), QString("2|ANA|BETO|CARL|DORA|3|"));
            QCOMPARE(text(w, 5), QString("4"));
            QCOMPARE(cell(w, 52, 1, 4), QString("80"));
            QCOMPARE(tableRows("Juegos", {"JSDT", "IMGA", "IMPE"}),
                     QStringList({"2 40 50", "3 30 45", "3 30 45"}));

            // Game 1 deleted: the others are renumbered and its tax leaves the tax row.
            doubleClick(w, 26, 0);
            click(w, 22);
            QCOMPARE(rowsOf(w, 26),
                     QStringList({"1|ANA|BETO|CARL|DORA|3|", "2|CARL|DORA|BETO|PEPE|3|"}));
            QCOMPARE(cell(w, 52, 1, 4), QString("60"));
            QCOMPARE(tableRows("Juegos", {"JUG1"}), QStringList({"ANA", "CARL"}));
            // "Eliminar" with no stored game selected deletes nothing.
            click(w, 22);
            QCOMPARE(tableRows("Juegos", {"JUG1"}).size(), 2);

            // Refused values keep the focus: an unknown quick key, unknown initials the user
            // does not add, points 0 and 4.
            messages.expect("ERROR", "No existe ningun participante con ese identificador rapido");
            type(w, 10, "q");
            QCOMPARE(focused(), ctl(w, 10));
            messages.expect("NY",
                            "No existe registrado ningun participante con estas iniciales. Se "
                            "agrega?",
                            false);
            type(w, 10, "zzz");
            QCOMPARE(focused(), ctl(w, 10));
            QCOMPARE(text(w, 11), QString());
            type(w, 10, "beto");
            QCOMPARE(focused(), ctl(w, 12));
            const int beeps = ui::beepCount();
            for (const char *points : {"0", "4"}) {
                type(w, 18, points);
                QCOMPARE(focused(), ctl(w, 18));
            }
            QVERIFY(ui::beepCount() >= beeps + 2);
            type(w, 18, "2");
            QCOMPARE(focused(), ctl(w, 19));
            // The entry has a blank player: refused, nothing stored; "Cancelar" drops it.
            messages.expect("ERROR", "hay un jugador en blanco");
            click(w, 20);
            QCOMPARE(tableRows("Juegos", {"JUG1"}).size(), 2);
            QCOMPARE(text(w, 10), QString("BETO"));
            click(w, 21);
            QCOMPARE(text(w, 10), QString());
            QCOMPARE(text(w, 18), QString("1"));

            // ANA's account: other income 50 and expense 20, then both back to 0.
            const auto anaRow = [&] { return rowsOf(w, 51, 1, 1).indexOf("ANA"); };
            QStringList games, figures;
            QString editable;
            onNextDialog([&](QWidget *d) {
                QCOMPARE(d->windowTitle(), QString("Cuentas del participante"));
                QCOMPARE(dialogOf(d)->helpTopic(), QString("Actu_CEJ_CPD"));
                QCOMPARE(text(d, 1), QString("ANA"));
                QCOMPARE(text(d, 2), QString("Ana Lopez"));
                games = rowsOf(d, 10);
                QCOMPARE(colour(d, 10, 0, 7, Qt::BackgroundRole), kGreen);
                type(d, 23, "50");
                type(d, 24, "20");
                for (int id = 20; id <= 28; ++id)
                    figures << text(d, id);
                QCOMPARE(ctl<QLabel>(d, 25)->palette().color(QPalette::WindowText), kGreen);
                type(d, 24, "80");
                QCOMPARE(ctl<QLabel>(d, 25)->palette().color(QPalette::WindowText), kRed);
                type(d, 24, "20");
                click(d, 151);
            });
            doubleClick(w, 51, anaRow());
            QVERIFY(reactivate(w));
            QCOMPARE(games, QStringList({"1|ANA|BETO|CARL|DORA|3||30"}));
            QCOMPARE(figures, QStringList({"30", "0", "30", "50", "20", "30", "80", "20", "60"}));
            QCOMPARE(tableRows("IngEgrSe", {"FECH", "INIC", "OTIN", "OTEG"}),
                     QStringList({"20101203 ANA 50 20"}));
            QCOMPARE(cell(w, 51, anaRow(), 13), QString("60")); // 30 from games + 30
            QCOMPARE(cell(w, 51, anaRow(), 10), QString("50"));
            onNextDialog([&](QWidget *d) {
                type(d, 23, "0");
                type(d, 24, "0");
                click(d, 151);
            });
            doubleClick(w, 51, anaRow());
            QVERIFY(reactivate(w));
            QCOMPARE(tableRows("IngEgrSe", {"INIC"}), QStringList());
            QCOMPARE(cell(w, 51, anaRow(), 13), QString("30"));

            // A club row added, then edited; the tax row refuses to be edited.
            QString preselected;
            onNextDialog([&](QWidget *d) {
                QCOMPARE(d->windowTitle(), QString("Cuentas de la reunion"));
                QCOMPARE(dialogOf(d)->helpTopic(), QString("Actu_CEJ_CCD"));
                QCOMPARE(text(d, 1), QString("03/12/2010"));
                preselected = ctl<QComboBox>(d, 3)->currentText();
                type(d, 2, "Refrescos");
                type(d, 4, "2");
                type(d, 6, "120");
                click(d, 151);
            });
            click(w, 53);
            QVERIFY(reactivate(w));
            QCOMPARE(preselected, QString("Refrescos"));
            QCOMPARE(rowsOf(w, 52).at(2), QString("03/12/2010|Refrescos|REF|2.00|0|120|-60"));
            QCOMPARE(colour(w, 52, 2, 6), kRed);
            // Edited, and closed with Escape while still in the field: that accepts too.
            onNextDialog([&](QWidget *d) {
                QCOMPARE(text(d, 2), QString("Refrescos"));
                QCOMPARE(text(d, 6), QString("120"));
                auto *expense = ctl<ui::EditField>(d, 6);
                expense->setFocus();
                QTest::keyClick(expense, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(expense, "100");
                QTest::keyClick(expense, Qt::Key_Escape);
            });
            doubleClick(w, 52, 2);
            QVERIFY(reactivate(w));
            // An addition cancelled stores nothing.
            onNextDialog([&](QWidget *d) {
                type(d, 2, "Hielo");
                type(d, 6, "30");
                click(d, 161);
            });
            click(w, 53);
            QVERIFY(reactivate(w));
            QCOMPARE(tableRows("CtasClub", {"CONC", "CCON", "CANT", "INGR", "EGRE", "SLDO"}),
                     QStringList({"Impuestos @@@ 0 60 0 60", "Refrescos REF 2 0 100 -40"}));
            messages.expect("ERROR", "Este renglon no puede ser editado");
            doubleClick(w, 52, 1);
            messages.expect("ERROR", "Este renglon no puede ser editado");
            doubleClick(w, 52, 0);

            // The window as the user sees it, kept for a look.
            const QImage shot = w->grab().toImage();
            QVERIFY(shot.save(QString::fromStdString((m_dir->path() / "capture.png").string())));
            shot.save(QDir::temp().filePath("capture_window.png"));
            reachedTheEnd = true;
            click(w, 240);
        });
        QCOMPARE(CAPJUEGOS(), 0u);
        QVERIFY(reachedTheEnd);
        QVERIFY(messages.done());
    }

    void unknownInitialsAddThePlayerThroughItsDialog()
    {
        testsupport::ScriptedMessages messages;
        messages.expect(
            "NY", "No existe registrado ningun participante con estas iniciales. Se agrega?", true);
        QString prefilled, nameAfter;
        bool keptFocus = false;
        onNextDialog([&](QWidget *w) {
            onNextDialog([&](QWidget *add) {
                prefilled = text(add, 1);
                type(add, 2, "Zoe Zapata");
                click(add, 151);
            });
            type(w, 14, "zoe");
            // Added, but the field is only left once validated again.
            QVERIFY(reactivate(w));
            keptFocus = focused() == ctl(w, 14);
            QTest::keyClick(ctl(w, 14), Qt::Key_Tab);
            nameAfter = text(w, 15);
            click(w, 240);
        });
        CAPJUEGOS(kDay);
        QCOMPARE(prefilled, QString("ZOE"));
        QVERIFY(keptFocus);
        QCOMPARE(nameAfter, QString("Zoe Zapata"));
        QCOMPARE(tableRows("Jugador", {"INIC", "NOMB"}).last(), QString("ZOE Zoe Zapata"));
    }

    void aTournamentDateIsOnlyShown()
    {
        testsupport::ScriptedMessages messages;
        game(kDay, {"ANA", "BETO", "CARL", "DORA"}, 1);
        append("TorneosR", [](store::Table &t) {
            QVERIFY(t.setNumber(t.fieldIndex("TORN"), 7));
            QVERIFY(t.setDate(t.fieldIndex("FECH"), kDay));
        });
        const std::string refusal = "Los datos de un torneo aqui no pueden ser modificados";
        messages.expect("AL", refusal).expect("AL", refusal);
        bool incomeEnabled = true;
        onNextDialog([&](QWidget *w) {
            QCOMPARE(text(w, 23), QString("Torneo:"));
            QCOMPARE(text(w, 4), QString("7"));
            for (int id : kCaptureControls)
                QVERIFY2(!ctl(w, id)->isEnabled(), qPrintable(QString::number(id)));
            QVERIFY(ctl(w, 1)->isEnabled());
            QVERIFY(ctl(w, 240)->isEnabled());
            doubleClick(w, 26, 0);
            QCOMPARE(text(w, 10), QString());
            doubleClick(w, 52, 0);
            // The accounts are shown, their amounts not editable.
            onNextDialog([&](QWidget *d) {
                incomeEnabled = ctl(d, 23)->isEnabled() || ctl(d, 24)->isEnabled();
                click(d, 151);
            });
            doubleClick(w, 51, 0);
            click(w, 240);
        });
        CAPJUEGOS(kDay);
        QVERIFY(!incomeEnabled);
        QVERIFY(messages.done());
        QCOMPARE(tableRows("IngEgrSe", {"INIC"}), QStringList());
    }

    void theButtonsMoveBetweenMeetingsAndNewStakesCloseTheWindow()
    {
        testsupport::ScriptedMessages messages;
        const Date before = Date::fromYmd(2010, 11, 26);
        game(before, {"ANA", "BETO", "CARL", "DORA"}, 1);
        game(kDay, {"DORA", "CARL", "BETO", "ANA"}, 2);
        messages.expect("IN",
                        "Abandonare el modulo de captura para que a partir de ahora entren en "
                        "vigor las nuevas capturas o modificaciones");
        QStringList dates;
        bool closed = false;
        onNextDialog([&](QWidget *w) {
            dates << text(w, 1); // the latest meeting
            click(w, 2);
            dates << text(w, 1) << rowsOf(w, 26, 1, 1).join(',');
            QCOMPARE(focused(), ctl(w, 10));
            click(w, 2); // nothing before it
            dates << text(w, 1);
            click(w, 3);
            dates << text(w, 1);
            click(w, 3); // nothing after it
            dates << text(w, 1);
            // The stakes dialog cancelled keeps the window; stored, it closes it.
            onNextDialog([](QWidget *d) { click(d, 161); });
            click(w, 45);
            QVERIFY(w->isVisible());
            QVERIFY(reactivate(w));
            onNextDialog([](QWidget *d) {
                type(d, 1, "35");
                click(d, 151);
            });
            click(w, 45);
            closed = !w->isVisible();
        });
        CAPJUEGOS();
        QCOMPARE(
            dates,
            QStringList(
                {"03/12/2010", "26/11/2010", "ANA", "26/11/2010", "03/12/2010", "03/12/2010"}));
        QVERIFY(closed);
        QCOMPARE(loadStakes()->winner(3), 35);
        QVERIFY(messages.done());
    }

    void addingAClubRowWithoutConceptsOnlyMakesTheTaxRow()
    {
        testsupport::ScriptedMessages messages;
        messages.expect("ERROR",
                        "Antes de agregar renglones a las cuentas de la reunion defina al menos "
                        "un concepto en el catalogo de conceptos");
        QStringList club;
        onNextDialog([&](QWidget *w) {
            click(w, 53);
            club = rowsOf(w, 52, 1, 5);
            click(w, 240);
        });
        CAPJUEGOS(kDay);
        QCOMPARE(club, QStringList({"Saldo Anterior||0.00|0|0", "Impuestos|@@@|0.00|0|0"}));
        QCOMPARE(tableRows("CtasClub", {"FECH", "CONC", "CCON", "INGR"}),
                 QStringList({"20101203 Impuestos @@@ 0"}));
        QVERIFY(messages.done());
    }

    // Before its date is typed a meeting takes no club row, as it takes no game.
    void aMeetingWithoutADateTakesNoClubRow()
    {
        testsupport::ScriptedMessages messages;
        addConcept("REF", "Refrescos");
        const std::string noDate = "Teclea primero la fecha de la reunion";
        messages.expect("ERROR", noDate).expect("ERROR", noDate);
        onNextDialog([&](QWidget *w) {
            QVERIFY(ctl<ui::EditField>(w, 1)->dateValue().isEmpty());
            click(w, 53);
            QVERIFY(reach(ctl(w, 10)));
            for (const char *player : {"5", "ana", "beto", "carl"})
                fill(player);
            QVERIFY(reach(ctl(w, 20)));
            press(Qt::Key_Return);
            click(w, 240);
        });
        CAPJUEGOS();
        QVERIFY(messages.done());
        QCOMPARE(tableRows("CtasClub", {"FECH"}), QStringList());
        QCOMPARE(tableRows("Juegos", {"FECH"}), QStringList());
    }

    // A row brought in with a concept the catalog lacks takes one from the list before it
    // is stored: "Aceptar" and Escape are refused with the reason, the focus on the list.
    void aClubRowWithoutAConceptOfTheCatalogTakesOneFromTheList()
    {
        testsupport::ScriptedMessages messages;
        addConcept("REF", "Refrescos");
        append("CtasClub", [](store::Table &t) {
            QVERIFY(t.setDate(t.fieldIndex("FECH"), kDay));
            QVERIFY(t.setString(t.fieldIndex("CONC"), "Traido"));
            QVERIFY(t.setString(t.fieldIndex("CCON"), "ZZZ"));
            QVERIFY(t.setNumber(t.fieldIndex("EGRE"), 25));
        });
        const std::string refusal
            = "La clave de concepto \"ZZZ\" no esta en el catalogo de conceptos: elige uno de "
              "la lista";
        messages.expect("ERROR", refusal).expect("ERROR", refusal);
        bool stayedOpen = false;
        onNextDialog([&](QWidget *w) {
            onNextDialog([&](QWidget *d) {
                QCOMPARE(ctl<QComboBox>(d, 3)->currentIndex(), -1);
                type(d, 6, "30");
                click(d, 151);
                QCOMPARE(focused(), ctl(d, 3));
                press(Qt::Key_Escape);
                stayedOpen = d->isVisible();
                QCOMPARE(focused(), ctl(d, 3));
                press(Qt::Key_Down); // "Refrescos"
                press(Qt::Key_Escape);
            });
            doubleClick(w, 52, 1);
            QVERIFY(reactivate(w));
            click(w, 240);
        });
        CAPJUEGOS(kDay);
        QVERIFY(stayedOpen);
        QVERIFY(messages.done());
        QCOMPARE(tableRows("CtasClub", {"CONC", "CCON", "EGRE"}),
                 QStringList({"Traido REF 30", "Impuestos @@@ 0"}));
    }

    // A player whose initials are one letter, loaded from a stored game, stays himself
    // through the fields and "Aceptar", though another participant has that letter as
    // his quick key.
    void aLoadedGameKeepsAPlayerWithOneLetterInitials()
    {
        testsupport::ScriptedMessages messages;
        player("X", "Xochitl Paz");
        player("XAVI", "Xavier Rios", "X");
        game(kDay, {"X", "ANA", "BETO", "CARL"}, 1);
        QStringList names;
        onNextDialog([&](QWidget *w) {
            doubleClick(w, 26, 0);
            QCOMPARE(text(w, 10), QString("X"));
            names << text(w, 11);
            // Through the four fields as they stand, then the points, "Aceptar".
            for (int id : {12, 14, 16, 18})
                QVERIFY(tabTo(ctl(w, id)));
            names << text(w, 11);
            fill("2");
            QVERIFY(reach(ctl(w, 20)));
            press(Qt::Key_Return);
            click(w, 240);
        });
        CAPJUEGOS(kDay);
        QCOMPARE(names, QStringList({"Xochitl Paz", "Xochitl Paz"}));
        QCOMPARE(tableRows("Juegos", {"JUG1", "JUG2", "JSDT"}), QStringList({"X ANA 2"}));
        QVERIFY(messages.done());
    }
};

ZARVENDO_QTEST_MAIN(TestCaptureWindow)
#include "tst_capture_window.moc"
