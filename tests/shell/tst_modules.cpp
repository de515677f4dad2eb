// The modules installModules() wires into the main window, reached the ways a person reaches
// them: the calculator and the calendar by their hot keys (also from inside another module's
// window), their menu entries and their toolbar buttons.

#include "core/Session.h"
#include "shell/MainWindow.h"
#include "shell/Modules.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/ModalDialogs.h"
#include "support/QtTestMain.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "tournament/dialogs/ScoreboardWindow.h"

#include <QAction>
#include <QDialog>
#include <QPointer>

namespace {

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
        QAction *menuEntry = nullptr;
        for (QAction *a : window.findChildren<QAction *>())
            if (a->text() == "&Cuentas del club")
                menuEntry = a;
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
        QAction *entry = nullptr;
        for (QAction *a : window.findChildren<QAction *>())
            if (a->text() == "&Imprimir hojas llevar las cuentas")
                entry = a;
        QVERIFY(entry && entry->isEnabled());
        testsupport::ScriptedMessages messages;
        messages
            .expectQuestion("Cuantas hojas deseas imprimir?\r\n(Se imprimiran 2 formas por hoja)",
                            0.0)
            .expect("IN", "No se imprimira ninguna");
        entry->trigger();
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
        QAction *entry = nullptr;
        for (QAction *a : window.findChildren<QAction *>())
            if (a->text() == "&Pantalla del torneo")
                entry = a;
        QVERIFY(entry && entry->isEnabled());
        QStringList started;
        auto &launcher = tournament::scoreboardLauncher();
        const auto real = launcher;
        launcher = [&](const QStringList &arguments) {
            started = arguments;
            return true;
        };
        entry->trigger();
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
        auto entry = [&](const QString &text) -> QAction * {
            for (QAction *a : window.findChildren<QAction *>())
                if (a->text() == text)
                    return a;
            return nullptr;
        };
        QAction *summaryButton = window.findChild<QAction *>("tb_RESXJUG");
        QAction *summaryEntry = entry("&Resumen X jugador");
        QAction *games = entry("De &Juegos");
        QAction *faceToFace = entry("&Frente a frente");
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
};

ZARVENDO_QTEST_MAIN(TestModules)
#include "tst_modules.moc"
