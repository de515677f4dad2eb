// The modules installModules() wires into the main window, reached the ways a person reaches
// them: the calculator and the calendar by their hot keys (also from inside another module's
// window), their menu entries and their toolbar buttons.

#include "club/Backup.h"
#include "core/Session.h"
#include "reports/PrinterChoice.h"
#include "shell/MainWindow.h"
#include "shell/MessageBoxes.h"
#include "shell/Modules.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/ModalDialogs.h"
#include "support/QtTestMain.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "tournament/dialogs/ScoreboardWindow.h"
#include "ui/Dialog.h"

#include <QAction>
#include <QDialog>
#include <QPointer>
#include <QPrinterInfo>
#include <QStandardPaths>

namespace {

// The menu entry or toolbar button of `window` with this text, or nullptr.
QAction *entry(const QWidget &window, const QString &text)
{
    for (QAction *a : window.findChildren<QAction *>())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Notes the caption of the next modal dialog and closes it with Escape, as a person would.
void closeNextDialog(QStringList &captions)
{
    testsupport::onNextModal([&captions](QWidget *w) {
        captions << w->windowTitle();
        QPointer<QWidget> guard(w);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        if (guard && guard->isVisible())
            static_cast<QDialog *>(w)->reject();
    });
}

} // namespace

class TestModules : public QObject
{
    Q_OBJECT

    testsupport::TempDir *m_dir = nullptr;

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        m_dir = new testsupport::TempDir;
        QVERIFY(store::createBlankInstallation(m_dir->path().string(), {}));
        core::Session::instance().start(
            m_dir->path().string(), core::Date::fromYmd(2010, 11, 29), std::nullopt);
        shell::installModules();
    }
    void cleanup()
    {
        shell::modules() = {};
        store::CIERRA();
        delete m_dir;
    }

    void calculatorAndCalendarByKeyMenuAndToolbar()
    {
        shell::MainWindow window;
        window.setStartupOnShow(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QString calculator = "Calculadora de Q.O.R.";
        const QString calendar = "Calendario de Q.O.R.";
        struct Way
        {
            int key;
            const char *button;
            QString caption;
        };
        for (const Way &way : {Way{Qt::Key_F11, "tb_CALCULADORA", calculator},
                               Way{Qt::Key_F12, "tb_CALENDARIO", calendar}}) {
            QAction *entry = window.hotKeyAction(way.key);
            auto *button = window.findChild<QAction *>(way.button);
            QVERIFY(entry && button);
            QVERIFY(entry->isEnabled());
            QVERIFY(button->isEnabled());
            QStringList captions;
            closeNextDialog(captions);
            QTest::keyClick(&window, Qt::Key(way.key));
            closeNextDialog(captions);
            entry->trigger();
            closeNextDialog(captions);
            button->trigger();
            QCOMPARE(captions, QStringList({way.caption, way.caption, way.caption}));
        }

        // F12 inside the calculator opens the calendar over it.
        QStringList captions;
        testsupport::onNextModal([&](QWidget *w) {
            captions << w->windowTitle();
            closeNextDialog(captions);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F12);
            QVERIFY(w->isVisible());
            static_cast<QDialog *>(w)->reject();
        });
        QTest::keyClick(&window, Qt::Key_F11);
        QCOMPARE(captions, QStringList({calculator, calendar}));
    }

    // The graphs of the "Reportes" menu and their toolbar buttons.
    void graphsByMenuAndToolbar()
    {
        shell::MainWindow window;
        window.setStartupOnShow(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAction *menuEntry = entry(window, "&Cuentas del club");
        auto *button = window.findChild<QAction *>("tb_CTAS_CLUB");
        QVERIFY(menuEntry && button && menuEntry->isEnabled() && button->isEnabled());
        QStringList captions;
        for (QAction *way : {menuEntry, button}) {
            testsupport::onNextModal([&](QWidget *w) {
                captions << w->windowTitle();
                QTest::keyClick(w, Qt::Key_Escape);
            });
            way->trigger();
        }
        QCOMPARE(captions,
                 QStringList({"Vista previa: Saldos en las Cuentas del Club",
                              "Vista previa: Saldos en las Cuentas del Club"}));

        // The performance graph starts with the player selection.
        auto *graph = window.findChild<QAction *>("tb_GRF_DES");
        QVERIFY(graph && graph->isEnabled());
        testsupport::ScriptedMessages messages;
        messages.expectQuestion(
            "Fecha de la reunion a partir de donde se extraeran los jugadores a considerar",
            core::Date::fromYmd(2010, 11, 1));
        captions.clear();
        closeNextDialog(captions);
        graph->trigger();
        QCOMPARE(captions, QStringList({"LISTA DE JUGADORES"}));
        QVERIFY(messages.done());
    }

    // The game sheets from their "Reportes" entry (they have no toolbar button): the first
    // question is how many sheets.
    void gameSheetsByMenu()
    {
        shell::MainWindow window;
        window.setStartupOnShow(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAction *menuEntry = entry(window, "&Imprimir hojas llevar las cuentas");
        QVERIFY(menuEntry && menuEntry->isEnabled());
        testsupport::ScriptedMessages messages;
        messages
            .expectQuestion("Cuantas hojas deseas imprimir?\r\n(Se imprimiran 2 formas por hoja)",
                            0.0)
            .expect("IN", "No se imprimira ninguna");
        menuEntry->trigger();
        QVERIFY(messages.done());
        for (int area = 1; area <= store::kWorkAreas; ++area) // every table it opened is closed
            QCOMPARE(store::aliasOf(area), std::string());
    }

    // The tournament's display from its "Torneos" entry: on a desktop of one screen it is
    // started at once, in a copy of its own working in the installation folder; this copy's
    // main window goes on.
    void tournamentDisplayByMenu()
    {
        shell::MainWindow window;
        window.setStartupOnShow(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAction *menuEntry = entry(window, "&Pantalla del torneo");
        QVERIFY(menuEntry && menuEntry->isEnabled());
        QStringList started;
        auto &launcher = tournament::scoreboardLauncher();
        const auto real = launcher;
        launcher = [&](const QStringList &arguments) {
            started = arguments;
            return true;
        };
        menuEntry->trigger();
        launcher = real;
        QCOMPARE(started, QStringList({"--display"}));
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // The player reports: the summary from its button and its menu entry, the games list and
    // face to face from theirs.
    void playerReportsByMenuAndToolbar()
    {
        shell::MainWindow window;
        window.setStartupOnShow(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAction *summaryButton = window.findChild<QAction *>("tb_RESXJUG");
        QAction *summaryEntry = entry(window, "&Resumen X jugador");
        QAction *games = entry(window, "De &Juegos");
        QAction *faceToFace = entry(window, "&Frente a frente");
        for (QAction *a : {summaryButton, summaryEntry, games, faceToFace})
            QVERIFY(a && a->isEnabled());

        testsupport::ScriptedMessages messages;
        QStringList captions;
        for (QAction *way : {summaryButton, summaryEntry}) {
            messages.expectQuestion(
                "Fecha de la reunion a partir de donde se extraeran los jugadores a considerar",
                core::Date::fromYmd(2010, 11, 1));
            // Nobody picked: the preview shows an empty page.
            testsupport::onNextModal([&](QWidget *selection) {
                captions << selection->windowTitle();
                closeNextDialog(captions);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            });
            way->trigger();
        }
        for (QAction *way : {games, faceToFace}) {
            closeNextDialog(captions);
            way->trigger();
        }
        QVERIFY(messages.done());
        QCOMPARE(captions,
                 QStringList({"LISTA DE JUGADORES",
                              "Vista previa: RESUMEN DEL DESEMPEÑO POR JUGADOR Y PAREJA",
                              "LISTA DE JUGADORES",
                              "Vista previa: RESUMEN DEL DESEMPEÑO POR JUGADOR Y PAREJA",
                              "Reporte de juegos",
                              "Frente a frente"}));
    }

    // The printer definition from its toolbar button, as a person goes through it: the
    // printer set-up accepted, then the two margins typed into the real question boxes.
    void printerAndMarginsByTheirButton()
    {
        shell::MainWindow window;
        window.setStartupOnShow(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        shell::MessageBoxes boxes;
        core::setMessages(&boxes);
        auto *button = window.findChild<QAction *>("tb_DEF_IMP");
        QVERIFY(button && button->isEnabled());
        reports::rememberPrinter({});

        testsupport::ModalScript script;
        QStringList captions;
        script
            .then([&](QWidget *w) {
                captions << w->windowTitle();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            })
            .then([&](QWidget *w) {
                captions << w->windowTitle();
                testsupport::fill("1.5");
                QCOMPARE(QApplication::focusWidget(), static_cast<ui::Dialog *>(w)->control(151));
                testsupport::press(Qt::Key_Return);
            })
            .then([&](QWidget *w) {
                captions << w->windowTitle();
                testsupport::fill("12.3");
                QCOMPARE(QApplication::focusWidget(), static_cast<ui::Dialog *>(w)->control(151));
                testsupport::press(Qt::Key_Return);
            });
        button->trigger();
        core::setMessages(nullptr);
        QVERIFY(script.done());
        QCOMPARE(captions,
                 QStringList({"Definir impresora",
                              "Definir margen SUPERIOR al imprimir",
                              "Definir margen IZQUIERDO al imprimir"}));
        auto alias = store::ABREARCHIVO("PARAMETR");
        QVERIFY(alias);
        store::Table *t = store::area(*alias);
        QVERIFY(t->goTo(5));
        QCOMPARE(QString::fromStdString(t->getString(t->fieldIndex("PARA"))).left(6),
                 QString(" 15123"));
        store::CIERRA(*alias);
        // Remembered for the next runs: the printer accepted, or PDF files where the machine
        // has no printer.
        const reports::PrinterChoice chosen = reports::chosenPrinter();
        const QPrinterInfo usual = QPrinterInfo::defaultPrinter();
        QCOMPARE(chosen.pdfFile, usual.isNull());
        QCOMPARE(chosen.printer, usual.isNull() ? QString() : usual.printerName());
    }

    // Reordenar from the menu backs the installation up before rebuilding it; the backups
    // and the version history open from their menu entries.
    void reordenarBacksUpFirstAndTheListsOpen()
    {
        shell::MainWindow window;
        window.setStartupOnShow(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAction *rebuild = entry(window, "&Reordenar");
        QAction *backups = entry(window, "Res&paldos");
        QAction *history = entry(window, "&Novedades e Historial");
        for (QAction *a : {rebuild, backups, history})
            QVERIFY(a && a->isEnabled());
        {
            testsupport::ScriptedMessages messages;
            messages.expect("IN", "Procedimiento de reordenacion\r\nTERMINADO");
            rebuild->trigger();
            QVERIFY(messages.done());
        }
        const auto taken = club::backups();
        QCOMPARE(taken.size(), std::size_t(1));
        QCOMPARE(taken[0].reason, std::string("Reordenar"));
        QVERIFY(taken[0].whole);

        QStringList captions;
        for (QAction *way : {backups, history}) {
            closeNextDialog(captions);
            way->trigger();
        }
        QCOMPARE(captions,
                 QStringList({"Respaldos de la informacion",
                              "Historia de la versiones del Zarvendo y novedades"}));
    }
};

ZARVENDO_QTEST_MAIN(TestModules)
#include "tst_modules.moc"
