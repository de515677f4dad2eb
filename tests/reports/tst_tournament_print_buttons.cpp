// The tournament control window's printing buttons as the program wires them, each reached
// by Tab and pressed: "ImpCtsTor" previews the tournament's report on one portrait page, saved
// through the preview's "Guardar como PDF" by its key, a real message box saying where the
// file went, and the window ends once the preview is closed;
// "ImpHojTor" prints the tournament's game sheets (to PDF files on a machine without a
// printer) and the window goes on.

#include "ReportTesting.h"
#include "SheetQuestions.h"
#include "core/Session.h"
#include "shell/MessageBoxes.h"
#include "shell/Modules.h"
#include "store/TableAccess.h"
#include "support/DialogDriving.h"
#include "support/PdfText.h"
#include "support/QtTestMain.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "tournament/TournamentData.h"
#include "tournament/dialogs/TournamentDialogs.h"

#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>

#include <filesystem>

using namespace testsupport;

class TestTournamentPrintButtons : public QObject
{
    Q_OBJECT

    TempDir *m_dir = nullptr;

private slots:
    void init()
    {
        m_dir = new TempDir;
        const core::Date today = core::Date::fromYmd(2024, 3, 15);
        QVERIFY(startClub(m_dir->path(), today));
        core::Session::instance().EMPRESA[0] = "Club de prueba";
        for (const auto &[initials, rating] :
             {std::pair{"ANA", 520.0}, {"BETO", 480.0}, {"CARL", 500.0}, {"DORA", 610.0}})
            QVERIFY(addPlayer(initials, initials, rating));
        QVERIFY(generateTournament(today, 4, 5));
        shell::installModules();
    }
    void cleanup()
    {
        shell::modules() = {};
        tournament::controlCalls() = {};
        store::CIERRA();
        delete m_dir;
    }

    void theReportButtonPreviewsThePageAndEndsTheWindow()
    {
        const std::string pdf = (*m_dir / "torneo.pdf").string();
        QString caption, tooltip, said;
        int pages = 0;
        bool enabled = false, windowOpen = true;
        QPageLayout::Orientation orientation = QPageLayout::Landscape;
        shell::MessageBoxes boxes;
        core::setMessages(&boxes);
        ModalScript script;
        script
            .then([&](QWidget *w) {
                QCOMPARE(w->windowTitle(), QString("Captura de juegos del torneo"));
                QWidget *button = ctl(w, 212);
                enabled = button->isEnabled();
                QCOMPARE(button->toolTip(), QString("Imprimir reporte del torneo"));
                QVERIFY(reach(button));
                press(Qt::Key_Space);
                windowOpen = w->isVisible();
            })
            .then([&](QWidget *preview) {
                caption = preview->windowTitle();
                auto *view = preview->findChild<QPrintPreviewWidget *>();
                QTRY_VERIFY(view->pageCount() > 0);
                pages = view->pageCount();
                orientation = view->orientation();
                QVERIFY(preview->minimumSizeHint().width() <= 1366);
                QVERIFY(preview->minimumSizeHint().height() <= 768);
                QAction *save = preview->findChild<QAction *>("savePdf");
                QVERIFY(save);
                tooltip = save->toolTip();
                // The key the README gives, pressed wherever the preview has its focus.
                QTest::keySequence(focused(), QKeySequence("Ctrl+G"));
                QVERIFY(reactivate(preview)); // once the boxes are gone, as a window manager does
                press(Qt::Key_Escape);
            })
            .then([&](QWidget *files) { typeFileName(files, pdf); })
            .then([&](QWidget *box) {
                said = qobject_cast<shell::MessageBox *>(box)->textBox()->toPlainText();
                press(Qt::Key_Return);
            });
        tournament::TORNEOLS("0001");
        core::setMessages(nullptr);
        QVERIFY(script.done());
        QVERIFY(enabled);
        QVERIFY(!windowOpen); // the window ended after the report
        QCOMPARE(tooltip, QString("Guardar estas paginas en un archivo PDF (Ctrl+G)"));
        // The box says where the file went (a long path may wrap).
        QCOMPARE(said.remove('\n'), "Se guardo el archivo PDF en:" + QString::fromStdString(pdf));
        QCOMPARE(caption, QString("Vista previa: Reporte del torneo No. 1"));
        QCOMPARE(pages, 1);
        QCOMPARE(orientation, QPageLayout::Portrait);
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
        for (int area = 1; area <= store::kWorkAreas; ++area) // every table it opened is closed
            QCOMPARE(store::aliasOf(area), std::string());
    }

    void theSheetsButtonPrintsTheTournamentsFormsAndTheWindowGoesOn()
    {
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("this machine has a printer");
        const std::string fronts = (*m_dir / "frentes.pdf").string();
        const std::string backs = (*m_dir / "reversos.pdf").string();
        ScriptedMessages messages;
        messages.expect("YN", kSheetsPause1, false, [&] { nameTheFile(fronts); })
            .expect("IN", "Se guardo el archivo PDF en:\r\n" + fronts)
            .expect("YN", kSheetsTurnOver, true)
            .expect("YN", kSheetsPause2, false, [&] { nameTheFile(backs); })
            .expect("IN", "Se guardo el archivo PDF en:\r\n" + backs);
        bool enabled = false, backToGames = false, windowOpen = false;
        onNextDialog([&](QWidget *w) {
            QWidget *button = ctl(w, 211);
            enabled = button->isEnabled();
            QCOMPARE(button->toolTip(), QString("Imprimir hojas para el torneo"));
            QVERIFY(reach(button));
            press(Qt::Key_Space);
            // The window's focus where a person finds it once the file dialogs are gone.
            QVERIFY(reactivate(w));
            QWidget *games = ctl(w, 60), *focus = QApplication::focusWidget();
            backToGames = focus && (focus == games || games->isAncestorOf(focus));
            windowOpen = w->isVisible();
            QVERIFY(reach(ctl(w, 240))); // "Salir"
            press(Qt::Key_Space);
        });
        tournament::TORNEOLS("0001");
        QVERIFY(enabled);
        QVERIFY(messages.done());
        QVERIFY(backToGames);
        QVERIFY(windowOpen); // the sheets leave the window where it was
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        // One sheet: the one table's form with the tournament's games on the front, its
        // heading and the participants' columns on the back.
        QCOMPARE(pdfInfo(fronts, "Pages"), std::string("1"));
        QCOMPARE(pdfInfo(backs, "Pages"), std::string("1"));
        const std::string front = squeezedPdfText(fronts), back = squeezedPdfText(backs);
        for (const char *initials : {"ANA", "BETO", "CARL", "DORA"}) {
            QVERIFY2(front.find(initials) != std::string::npos, front.c_str());
            QVERIFY2(back.find(initials) != std::string::npos, back.c_str());
        }
        for (const char *expected : {"Fecha: 15/Mar/24 Hoja: 1/1", "Torneo: 0001 Mesa: 1"})
            QVERIFY2(back.find(expected) != std::string::npos, (expected + ("\n" + back)).c_str());
    }
};

ZARVENDO_QTEST_MAIN(TestTournamentPrintButtons)
#include "tst_tournament_print_buttons.moc"
