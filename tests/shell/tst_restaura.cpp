// The dialog "RESTAURA" during real rebuilds, and the rebuild wired into the main window:
// "Reordenar" in the menu and on the toolbar, and the check of the data files at start.

#include "GuidanceTexts.h"
#include "club/Backup.h"
#include "core/Session.h"
#include "shell/MainWindow.h"
#include "shell/Modules.h"
#include "shell/RestauraDialog.h"
#include "shell/Startup.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/CapturedMessages.h"
#include "support/Keyboard.h"
#include "support/ModalDialogs.h"
#include "support/QtTestMain.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"

#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QToolBar>

#include <filesystem>
#include <fstream>
#include <variant>

using testsupport::ScriptedMessages;

namespace {

const std::string kDone = "Procedimiento de reordenacion\r\nTERMINADO";
const std::string &kPlayers = guidance::kPlayers;

using Value = std::variant<std::string, double, core::Date>;

// Fills one record of `table` with `fields`. It selects the record through the two LOCKR calls on
// the open alias, writes each field, unlocks with LOCKR(0, -1) and then closes. A failed QVERIFY
// here returns only from this helper, so the test goes on after it.
void append(const char *table, const std::vector<std::pair<const char *, Value>> &fields)
{
    auto alias = store::ABREARCHIVO(table);
    QVERIFY2(alias, alias.status().toString().c_str());
    store::Table &t = *store::area(*alias);
    QVERIFY(store::LOCKR(1, 0, *alias));
    QVERIFY(store::LOCKR(1, -1, *alias));
    for (const auto &[name, value] : fields) {
        // A negative index means the table has no field of that name; the message names the field.
        const int f = t.fieldIndex(name);
        QVERIFY2(f >= 0, name);
        core::Status st;
        // The variant's alternative picks the setter: text, number, or core::Date for the last
        // branch.
        if (auto *s = std::get_if<std::string>(&value))
            st = t.setString(f, *s);
        else if (auto *d = std::get_if<double>(&value))
            st = t.setNumber(f, *d);
        else
            st = t.setDate(f, std::get<core::Date>(value));
        QVERIFY2(st, st.toString().c_str());
    }
    QVERIFY(store::LOCKR(0, -1, *alias));
    store::CIERRA(*alias);
}

// Counts the records of `table`. It gives 0 when the table cannot be opened or has no count, so a
// missing table reads as empty.
std::uint64_t rowsOf(const char *table)
{
    auto alias = store::ABREARCHIVO(table, true, false, true);
    if (!alias)
        return 0;
    auto count = store::area(*alias)->recordCount();
    store::CIERRA(*alias);
    return count ? *count : 0;
}

// A blank installation with a small club: players, two meetings of games, club accounts.
struct Installation
{
    // A failed blank installation stops the whole run with qFatal. The session then opens on the
    // new folder with 2010-12-31 as its date.
    Installation()
    {
        const auto st = store::createBlankInstallation(dir.path().string(), {});
        if (!st)
            qFatal("%s", st.toString().c_str());
        core::Session::instance().start(
            dir.path().string(), core::Date::fromYmd(2010, 12, 31), std::nullopt);
        // FINORM stays true on a normal run. The start that abandons the program clears it, and
        // startWithAMissingTableEndsTheProgram sets it back.
        core::Session::instance().FINORM = true;
        shell::modules() = {};
        // Marking the version started keeps the first-start path of the main window out of these
        // tests.
        utilities::markVersionStarted();
    }
    // Every alias is closed and the modules are cleared in the body. The member `dir` is destroyed
    // only after the body runs, so its folder goes once nothing has it open.
    ~Installation()
    {
        store::CIERRA();
        shell::modules() = {};
    }

    // Record 4 of PARAMETR holds the club's name, which the main window puts in its title. The
    // write is flushed while the record is still locked. The unlock's result is not checked.
    void setClubName(const std::string &name)
    {
        auto alias = store::ABREARCHIVO("PARAMETR");
        QVERIFY(alias);
        store::Table *t = store::area(*alias);
        QVERIFY(t->goTo(4));
        QVERIFY(store::LOCKR(1));
        QVERIFY(t->setString(t->fieldIndex("PARA"), name));
        QVERIFY(t->flush());
        store::LOCKR(0);
        store::CIERRA(*alias);
    }
    // With the default four players this writes 4 Jugador rows, 6 Juegos rows and 1 CtasClub row.
    // There are two meetings a week apart (2010-03-05 and 2010-03-12), each with three games
    // numbered 1 to 3 in JSDT.
    void layDownAClub(const std::vector<const char *> &players = {"ANA", "BETO", "CARL", "DORA"})
    {
        for (const char *p : players)
            append("Jugador",
                   {{"INIC", std::string(p)}, {"STAT", std::string("|")}, {"RATI", 500.0}});
        // Seats rotate with the game number modulo the player count. With {"ANA","BETO"}, game 0
        // seats ANA, BETO, ANA, BETO and game 1 seats BETO, ANA, BETO, ANA.
        for (int meeting = 0; meeting < 2; ++meeting)
            for (int game = 0; game < 3; ++game)
                append("Juegos",
                       {{"FECH", core::Date::fromYmd(2010, 3, 5).addDays(7 * meeting)},
                        {"JUG1", std::string(players[game % players.size()])},
                        {"JUG2", std::string(players[(game + 1) % players.size()])},
                        {"JUG3", std::string(players[(game + 2) % players.size()])},
                        {"JUG4", std::string(players[(game + 3) % players.size()])},
                        {"JSDT", double(game + 1)},
                        {"IMGA", 10.0},
                        {"IMPE", 15.0}});
        append("CtasClub",
               {{"FECH", core::Date::fromYmd(2010, 3, 5)},
                {"CONC", std::string("Cuota")},
                {"CCON", std::string("CUO")},
                {"INGR", 100.0}});
    }
    std::filesystem::path file(const char *name) const { return dir.path() / name; }

    testsupport::TempDir dir;
};

// The predicate answers true for every name, so RESTAURAR runs as though each support file were
// present.
club::RebuildOptions everySupportFile()
{
    club::RebuildOptions o;
    o.supportFilePresent = [](const std::string &) { return true; };
    return o;
}

// Controls are found by the object name "ctl_<id>". A missing label yields a placeholder naming
// the id, so a QCOMPARE fails and shows which control it was.
QString textOf(QWidget *dialog, int id)
{
    auto *label = dialog->findChild<QLabel *>(QString("ctl_%1").arg(id));
    return label ? label->text() : QString("<no control %1>").arg(id);
}

// Returns nullptr when no meter has that id. The callers dereference the result directly.
QProgressBar *meter(QWidget *dialog, int id)
{
    return dialog->findChild<QProgressBar *>(QString("ctl_%1").arg(id));
}

// The dialog as the rebuild drives it, watched from inside: what it shows at the switch from
// indexing to the ratings, and whether Escape can close it mid-run.
class Watched : public shell::RestauraDialog
{
public:
    // The base shows the text first. Only the first call, caught by the post-increment, records
    // whether the dialog is visible and modal, sends it Escape, lets the key be handled, and
    // records whether it is still shown.
    void indexText(const std::string &text) override
    {
        shell::RestauraDialog::indexText(text);
        if (indexTexts++ == 0) {
            visibleAtWork = isVisible() && isModal();
            QTest::keyClick(this, Qt::Key_Escape);
            QCoreApplication::processEvents();
            survivedEscape = isVisible();
        }
    }
    // The first ratings text marks the switch from indexing. The snapshot is taken before the base
    // call so the labels still show their state at that moment. Pending paints are processed
    // before the grab.
    void ratingsText(const std::string &text) override
    {
        if (midRun.isNull()) {
            QCoreApplication::processEvents();
            midRun = grab();
            indexMeterAtSwitch = {meter(this, 10)->value(), meter(this, 10)->maximum()};
            textsAtSwitch = {textOf(this, 2), textOf(this, 21), textOf(this, 22)};
        }
        shell::RestauraDialog::ratingsText(text);
    }
    // Each frame records its picture name. It also counts frames where the label disagrees with
    // that name: an empty name must leave no pixmap, and any other name must show one. The first
    // frame with a picture is grabbed.
    void animationFrame(int frame) override
    {
        shell::RestauraDialog::animationFrame(frame);
        pictures.insert(pictureName());
        auto *picture = findChild<QLabel *>("ctl_100");
        if (pictureName().isEmpty() ? !picture->pixmap().isNull() : picture->pixmap().isNull())
            ++picturesOutOfStep;
        if (withPicture.isNull() && !pictureName().isEmpty()) {
            QCoreApplication::processEvents();
            withPicture = grab();
        }
    }

    int indexTexts = 0;
    bool visibleAtWork = false, survivedEscape = false;
    QPixmap midRun, withPicture;
    int picturesOutOfStep = 0;
    std::pair<int, int> indexMeterAtSwitch;
    QStringList textsAtSwitch;
    QSet<QString> pictures;
};

// Counts the dialogs "RESTAURA" that were shown.
using ShownCounter = testsupport::ShownCounter<shell::RestauraDialog>;

// Looks for an entry of the "&Utilerias" menu whose text, ampersand included, is exactly `text`.
// It gives nullptr if there is none.
QAction *utilitiesEntry(shell::MainWindow &window, const QString &text)
{
    for (QAction *menu : window.menuBar()->actions())
        if (menu->text() == "&Utilerias")
            for (QAction *entry : menu->menu()->actions())
                if (entry->text() == text)
                    return entry;
    return nullptr;
}

// `order` counts buttons from 1 and skips separators, so 2 is the second real button.
QAction *toolbarButton(shell::MainWindow &window, int order)
{
    int n = 0;
    for (QAction *action : window.toolBar()->actions())
        if (!action->isSeparator() && ++n == order)
            return action;
    return nullptr;
}

} // namespace

class TestRestaura : public QObject
{
    Q_OBJECT
private slots:
    // Qt's test mode keeps settings written during these tests out of the user's own locations.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void dialogShowsTheRebuildAndClosesItself()
    {
        Installation installation;
        installation.layDownAClub();
        // The sum must equal the index meter's maximum at the switch, with Jugador counted twice.
        // For the default club it is at least 2·4 + 6 + 1 = 15, above the floor of 10.
        const std::uint64_t expected = 2 * rowsOf("Jugador") + rowsOf("Juegos") + rowsOf("Ratings")
                                       + rowsOf("IngEgrSe") + rowsOf("CtasClub")
                                       + rowsOf("Concepto");
        QVERIFY(expected > 10);

        // Before any run the dialog shows its starting labels and the picture INDEXA5.
        Watched dialog;
        QCOMPARE(dialog.windowTitle(), QString("Restaurando..."));
        QCOMPARE(dialog.helpTopic(), QString("Util_Reo"));
        QCOMPARE(textOf(&dialog, 1), QString("Reconstruyendo indice de:"));
        QCOMPARE(textOf(&dialog, 2), QString());
        QCOMPARE(textOf(&dialog, 20), QString("Reconstruyendo informacion:"));
        QCOMPARE(textOf(&dialog, 21), QString("Pendiente"));
        QCOMPARE(textOf(&dialog, 22), QString("Pendiente"));
        QCOMPARE(textOf(&dialog, 40),
                 QString("Se reconstruiran indices y se recalcularan promedios"));
        QCOMPARE(dialog.pictureName(), QString("INDEXA5"));
        QVERIFY(dialog.findChild<QLabel *>("ctl_100"));

        ScriptedMessages messages;
        messages.expect("IN", kDone);
        // Only one message, the end of the rebuild, is expected, and the outcome must be a full
        // rebuild.
        QCOMPARE(club::RESTAURAR(1, dialog, everySupportFile()), club::RebuildOutcome::Rebuilt);
        QVERIFY(messages.done());

        // The dialog was shown modal while working and ignored Escape, and it closed by itself at
        // the end.
        QVERIFY(dialog.visibleAtWork);
        QVERIFY(dialog.survivedEscape);
        QVERIFY(!dialog.isVisible());
        // Indexing done, ratings not yet begun.
        QCOMPARE(dialog.indexMeterAtSwitch, std::make_pair(int(expected), int(expected)));
        QCOMPARE(dialog.textsAtSwitch,
                 QStringList({"Reconstruccion de indices: TERMINADO", "Pendiente", "Pendiente"}));
        // At the end.
        QCOMPARE(textOf(&dialog, 2), QString("Reconstruccion de indices: TERMINADO"));
        QCOMPARE(textOf(&dialog, 21), QString("Calculando Desempeños"));
        QCOMPARE(textOf(&dialog, 22), QString("TERMINADO"));
        QCOMPARE(meter(&dialog, 10)->value(), meter(&dialog, 10)->maximum());
        // The ratings meter's range is one step per game, 6 for this club.
        QCOMPARE(meter(&dialog, 30)->maximum(), int(rowsOf("Juegos")));
        // The ratings meter stops at the first game of the last meeting (games 4 to 6).
        QCOMPARE(meter(&dialog, 30)->value(), 4);
        // Seven tags each advance the animation by at least one frame.
        QVERIFY(dialog.pictures.size() >= 4);
        // Every name seen is either empty or INDEXA2 to INDEXA9.
        for (const QString &picture : dialog.pictures)
            QVERIFY2(picture.isEmpty()
                         || QRegularExpression("^INDEXA[2-9]$").match(picture).hasMatch(),
                     qPrintable(picture));

        QCOMPARE(dialog.picturesOutOfStep, 0);

        // Both grabs must exist, whether or not they are saved below.
        QVERIFY(!dialog.midRun.isNull() && !dialog.withPicture.isNull());
        // ZARVENDO_GRAB=<folder> keeps two views of the running dialog to look at.
        if (!qEnvironmentVariableIsEmpty("ZARVENDO_GRAB")) {
            dialog.midRun.save(qEnvironmentVariable("ZARVENDO_GRAB") + "/restaura-ratings.png");
            dialog.withPicture.save(qEnvironmentVariable("ZARVENDO_GRAB")
                                    + "/restaura-indexing.png");
        }
    }

    void reordenarIsWiredInMenuAndToolbar()
    {
        Installation installation;
        installation.layDownAClub();
        shell::installModules();
        shell::MainWindow window;
        // Showing the window without its start checks leaves the menu and toolbar as the only way
        // into the rebuild.
        window.setStartupOnShow(false);
        window.show();
        QAction *entry = utilitiesEntry(window, "&Reordenar");
        QAction *button = toolbarButton(window, 2);
        QVERIFY(entry && button);
        QCOMPARE(button->objectName(), QString("tb_RESTAURA"));
        QVERIFY(entry->isEnabled());
        QVERIFY(button->isEnabled());

        ShownCounter counter;
        // The same run is made twice, once from the menu and once from the toolbar. Each run must
        // show one dialog, delete a planted index file and rebuild Juegos.CDX.
        for (QAction *action : {entry, button}) {
            // Every index file goes before the tags are built again.
            const auto stale = installation.file("Viejo.CDX");
            // The temporary stream writes and closes within this statement, so the file exists
            // before the trigger.
            std::ofstream(stale) << "x";
            ScriptedMessages messages;
            messages.expect("IN", kDone);
            action->trigger();
            QTRY_VERIFY(messages.done());
            QVERIFY(!std::filesystem::exists(stale));
            QVERIFY(std::filesystem::exists(installation.file("Juegos.CDX")));
        }
        // One dialog per trigger, and the window stays open after both runs.
        QCOMPARE(counter.shown, 2);
        QVERIFY(window.isVisible());
    }

    void startWithAMissingIndexRebuildsFirst()
    {
        Installation installation;
        installation.setClubName("Los Primos");
        installation.layDownAClub({"ANA", "BETO"});
        // Removing only the games index starts the check of the data files at show.
        std::filesystem::remove(installation.file("Juegos.CDX"));
        shell::installModules();
        // The guidance would open the players list next; this test ends at its message.
        shell::modules().JUGADORLIST = nullptr;
        ShownCounter counter;
        ScriptedMessages messages;
        // The guidance of the normal start (three players only) comes after the rebuild.
        messages
            .expect("IN",
                    "No existe el archivo\r\nJuegos.CDX\r\nProcedere a reordenar y reconstruir "
                    "archivos.")
            .expect("IN", kDone)
            .expect("IN", kPlayers);
        shell::MainWindow window;
        window.show();
        // The messages must come in order: the missing index, the end of the rebuild, then the
        // guidance.
        QTRY_VERIFY(messages.done());
        QCOMPARE(counter.shown, 1);
        QVERIFY(std::filesystem::exists(installation.file("Juegos.CDX")));
        // The short wait lets any late close land before the window is checked.
        QTest::qWait(50);
        QVERIFY(window.isVisible());
    }

    // A restore cut short whose journal cannot be carried through: the program starts all
    // the same, only to read, saying which backup to restore; every write is refused with
    // that advice until the backup is restored from "Utilerias", "Respaldos" by keys.
    void startAfterARestoreThatCannotBeFinishedOnlyReads()
    {
        Installation installation;
        installation.setClubName("Los Primos");
        installation.layDownAClub();
        auto taken = club::backup({}, "Prueba");
        QVERIFY(taken.isOk());
        const auto journal = installation.file("Restauracion.pendiente");
        // The journal names the backup just taken and a line that the restore rejects; the
        // expected error quotes that line.
        std::ofstream(journal) << "respaldo=" << taken->name << "\nquitar=../Jugador.DBF\n";
        shell::installModules();

        // The same advice ends both the start's error and every refused write.
        const std::string advice = "Para dejar la informacion como estaba restaura el respaldo del "
                                   + taken->taken + " (" + taken->name
                                   + ") en Utilerias->Respaldos";
        ShownCounter rebuilds;
        shell::MainWindow window;
        {
            ScriptedMessages messages;
            messages.expect(
                "ERROR",
                "No fue posible terminar de restaurar el respaldo:\r\nCorruption: "
                    + journal.string() + " at offset 0: renglon erroneo: quitar=../Jugador.DBF\r\n"
                    + advice + "\r\nEl sistema inicia solo para consultar la informacion");
            // Nothing more: neither the check of the files nor the first-run guidance.
            window.show();
            QTRY_VERIFY(messages.done());
            QTest::qWait(50);
        }
        QVERIFY(window.isVisible());
        // The title shows the folder and marks the read-only state.
        QVERIFY2(window.windowTitle().endsWith(
                     "\" corriendo en: " + QString::fromStdString(installation.dir.path().string())
                     + " (solo consulta)"),
                 qPrintable(window.windowTitle()));
        // In read-only mode the start shows no rebuild dialog.
        QCOMPARE(rebuilds.shown, 0);
        const std::string readOnly = "El sistema solo permite consultar la informacion: no pudo "
                                     "terminar de restaurar un respaldo.\r\n"
                                     + advice;
        {
            ScriptedMessages messages;
            messages.expect("ERROR", readOnly);
            auto alias = store::ABREARCHIVO("PARAMETR");
            QVERIFY(alias);
            QVERIFY(store::area(*alias)->goTo(4));
            // Locking record 4 of PARAMETR is refused with the read-only ERROR message, and the
            // journal is kept.
            QVERIFY(!store::LOCKR(1, -1, *alias));
            store::CIERRA(*alias);
            QVERIFY(messages.done());
        }
        QVERIFY(std::filesystem::exists(journal));

        testsupport::CapturedMessages said;
        // The CapturedMessages object answers yes to the restore's question. In the backups
        // dialog, Return starts the restore and Escape then closes it.
        said.answer = true; // the restore's question
        bool restored = false;
        testsupport::onNextModal([&](QWidget *w) {
            QCOMPARE(w->windowTitle(), QString("Respaldos de la informacion"));
            testsupport::press(Qt::Key_Return);
            testsupport::press(Qt::Key_Escape);
            restored = true;
        });
        utilitiesEntry(window, "Res&paldos")->trigger();
        QTRY_VERIFY(restored);
        // Two messages follow, the question (NY) and then the result (IN), both dated by the
        // backup's `taken`.
        QCOMPARE(said.shown.size(), std::size_t(2));
        QVERIFY(said.shown[0].starts_with("NY: Las tablas, indices y textos del club regresaran a "
                                          "como estaban el "
                                          + taken->taken));
        QVERIFY(
            said.shown[1].starts_with("IN: La informacion quedo como estaba el " + taken->taken));
        // A finished restore removes the journal, clears the read-only reason and drops the mark
        // from the title.
        QVERIFY(!std::filesystem::exists(journal));
        QCOMPARE(core::Session::instance().readOnly, std::string());
        QVERIFY(!window.windowTitle().contains("solo consulta"));
        // Writing the club's name succeeds again, since its QVERIFYs on LOCKR pass.
        installation.setClubName("Otro nombre");
        QVERIFY(window.close());
    }

    void startWithAMissingTableEndsTheProgram()
    {
        Installation installation;
        // Without the games table the start cannot go on at all: one ERROR message, the window
        // closes and no rebuild runs.
        std::filesystem::remove(installation.file("Juegos.DBF"));
        shell::installModules();
        ShownCounter counter;
        ScriptedMessages messages;
        messages.expect("ERROR", "No existe el archivo:\r\nJuegos.DBF\r\nSe abandona el sistema");
        shell::MainWindow window;
        window.show();
        QTRY_VERIFY(messages.done());
        QTRY_VERIFY(!window.isVisible());
        QVERIFY(!core::Session::instance().FINORM);
        QTest::qWait(50);
        QCOMPARE(counter.shown, 0);
        // The session is shared by every test, so the normal-run flag is restored for the tests
        // that follow.
        core::Session::instance().FINORM = true;
    }
};

ZARVENDO_QTEST_MAIN(TestRestaura)
#include "tst_restaura.moc"
