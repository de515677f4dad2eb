// The tournament's report from the control window, as the program wires it: the button
// "ImpCtsTor" reached by Tab and pressed, the print preview of one portrait page, its
// "Guardar como PDF", and the control window ending once the preview is closed.

#include "ReportTesting.h"
#include "core/Session.h"
#include "shell/Modules.h"
#include "store/TableAccess.h"
#include "support/DialogDriving.h"
#include "support/PdfText.h"
#include "support/QtTestMain.h"
#include "support/TempDir.h"
#include "tournament/Definition.h"
#include "tournament/TournamentData.h"
#include "tournament/dialogs/TournamentDialogs.h"

#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QToolBar>

#include <filesystem>

using namespace testsupport;

// Builds a fresh club for each test function and drives the tournament control window through
// nested dialog handlers. init makes a dated club with four rated players, registers all four into
// a tournament definition and installs the shell modules; cleanup clears the modules and control
// calls, closes every table and removes the folder. The test queues its handlers before the call
// that opens each window: onNextDialog before TORNEOLS, and onNextModal before the button press.
// The handlers only record values. The checks run after TORNEOLS returns, then the saved PDF's
// text, its title and the work areas are examined.
class TestTournamentReportWindow : public QObject
{
    Q_OBJECT

    TempDir *m_dir = nullptr;

private slots:
    void init()
    {
        // A new folder per test function, deleted in cleanup, so no club files carry over between
        // functions.
        m_dir = new TempDir;
        const core::Date today = core::Date::fromYmd(2024, 3, 15);
        QVERIFY(startClub(m_dir->path(), today));
        core::Session::instance().EMPRESA[0] = "Club de prueba";
        for (const auto &[initials, rating] :
             {std::pair{"ANA", 520.0}, {"BETO", 480.0}, {"CARL", 500.0}, {"DORA", 610.0}})
            QVERIFY(addPlayer(initials, initials, rating));
        auto def = tournament::Definition::open(today);
        QVERIFY(def);
        (*def)->startRegistration(4);
        for (int row = 0; row < 4; ++row) {
            double performance = 0;
            // performance starts at zero and is handed to TORL_CPV and then to choose for the same
            // row, so row n is paired with n in both calls.
            QVERIFY((*def)->TORL_CPV(row, row, performance));
            (*def)->choose(row, row, performance);
        }
        QVERIFY((*def)->TORL_GJ(1, 5));
        shell::installModules();
    }
    void cleanup()
    {
        shell::modules() = {};
        tournament::controlCalls() = {};
        // The tables are closed before the folder that holds them is deleted on the next line.
        store::CIERRA();
        delete m_dir;
    }

    void theReportButtonPreviewsThePageAndEndsTheWindow()
    {
        const std::string pdf = (*m_dir / "torneo.pdf").string();
        QString caption;
        int pages = 0;
        // The starting values are the opposite of the expected ones (disabled, open, landscape),
        // so the checks after TORNEOLS fail if a handler never ran.
        bool enabled = false, windowOpen = true;
        QPageLayout::Orientation orientation = QPageLayout::Landscape;
        onNextDialog([&](QWidget *w) {
            QCOMPARE(w->windowTitle(), QString("Captura de juegos del torneo"));
            QWidget *button = ctl(w, 212);
            enabled = button->isEnabled();
            QCOMPARE(button->toolTip(), QString("Imprimir reporte del torneo"));
            // Queued before the button is pressed, so it catches the preview that the press opens.
            onNextModal([&](QWidget *preview) {
                caption = preview->windowTitle();
                auto *view = preview->findChild<QPrintPreviewWidget *>();
                // QTRY_VERIFY waits, because the page count can still be zero right after the
                // preview appears.
                QTRY_VERIFY(view->pageCount() > 0);
                pages = view->pageCount();
                orientation = view->orientation();
                QVERIFY(preview->minimumSizeHint().width() <= 1366);
                QVERIFY(preview->minimumSizeHint().height() <= 768);
                QAction *save = preview->findChild<QAction *>("savePdf");
                QVERIFY(save);
                // The file name is set up before the save action is clicked, so the save dialog it
                // opens gets this path.
                nameTheFile(pdf);
                clickCentre(preview->findChild<QToolBar *>()->widgetForAction(save));
                // Escape closes the preview, which lets press return inside the outer handler.
                QTest::keyClick(preview, Qt::Key_Escape);
            });
            QVERIFY(reach(button));
            press(Qt::Key_Space);
            // Read after the preview has closed, to show that the control window has already
            // hidden itself by then.
            windowOpen = w->isVisible();
        });
        // Opens the control window. Both queued handlers run inside this call, so the recorded
        // values are complete when it returns.
        tournament::TORNEOLS("0001");
        QVERIFY(enabled);
        QVERIFY(!windowOpen); // the window ended after the report
        QCOMPARE(caption, QString("Vista previa: Reporte del torneo No. 1"));
        QCOMPARE(pages, 1);
        QCOMPARE(orientation, QPageLayout::Portrait);
        // No modal dialog may be left open once the preview and the control window are gone.
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        QVERIFY(std::filesystem::exists(pdf));
        const std::string text = squeezedPdfText(pdf);
        for (const char *expected : {"Club de prueba",
                                     "Torneo de Vododi No.: 1",
                                     "15/03/2024",
                                     "Juegos del torneo:",
                                     "Cuentas de los participantes en este torneo:",
                                     "Inicio Jue01 Jue02 Jue03"})
            QVERIFY2(text.find(expected) != std::string::npos, (expected + ("\n" + text)).c_str());
        QCOMPARE(pdfInfo(pdf, "Title"), std::string("Reporte del torneo No. 1"));
        // Work areas are numbered 1 to kWorkAreas inclusive, and an empty alias means the area
        // holds no open table.
        for (int area = 1; area <= store::kWorkAreas; ++area) // every table it opened is closed
            QCOMPARE(store::aliasOf(area), std::string());
    }
};

ZARVENDO_QTEST_MAIN(TestTournamentReportWindow)
#include "tst_tournament_report_window.moc"
