// The report windows as a person uses them: the performance graph from the player selection
// to the print preview and its PDF button, the club accounts graph in the preview, and
// printing straight away on a machine without a printer, the game sheets' two passes.

#include "ReportTesting.h"
#include "SheetQuestions.h"
#include "core/Session.h"
#include "reports/dialogs/ReportDialogs.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/DialogDriving.h"
#include "support/QtTestMain.h"
#include "support/TempDir.h"

#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>

using core::Date;
using testsupport::nameTheFile;
using testsupport::onNextModal;

namespace {

// Stores rows straight into a table.
template<typename Fill>
void append(const std::string &table, Fill fill)
{
    // Opens the named table, writes one record through fill between the LOCKR calls, and closes
    // the table again, so each call leaves nothing open. A failing QVERIFY returns only from this
    // helper.
    auto alias = store::ABREARCHIVO(table);
    QVERIFY(alias);
    store::Table &t = *store::area(*alias);
    QVERIFY(store::LOCKR(1, 0, *alias));
    QVERIFY(store::LOCKR(1, -1, *alias));
    fill(t);
    QVERIFY(store::LOCKR(0, -1, *alias));
    store::CIERRA(*alias);
}

// The overloads choose the setter from the type of the value: text, number or date.
void setField(store::Table &t, const char *field, const std::string &v)
{
    QVERIFY(t.setString(t.fieldIndex(field), v));
}
void setField(store::Table &t, const char *field, double v)
{
    QVERIFY(t.setNumber(t.fieldIndex(field), v));
}
void setField(store::Table &t, const char *field, const Date &v)
{
    QVERIFY(t.setDate(t.fieldIndex(field), v));
}

} // namespace

// Each test starts from a blank installation in its own folder. The company name and today's date
// (1 June 2024) set in init appear in the printed header.
class TestReportDialogs : public QObject
{
    Q_OBJECT

    testsupport::TempDir *m_dir = nullptr;

private slots:
    void init()
    {
        m_dir = new testsupport::TempDir;
        QVERIFY(store::createBlankInstallation(m_dir->path().string(), {}));
        core::Session &session = core::Session::instance();
        session.setInstallationFolder(m_dir->path().string());
        session.EMPRESA[0] = "Club de prueba";
        session.FHOY = Date::fromYmd(2024, 6, 1);
    }
    void cleanup()
    {
        store::CIERRA();
        delete m_dir;
    }

    void thePerformanceGraphOfThePlayersPickedInThePreviewAndItsPdf()
    {
        const Date last = Date::fromYmd(2024, 3, 23);
        // ANA and BETO last played on 23 March 2024, after the start date answered below. OLD last
        // played on 1 January 2023, before it.
        for (const auto &[inic, fuls, rati] : {std::tuple{"ANA", last, 540.0},
                                               std::tuple{"BETO", last, 480.0},
                                               std::tuple{"OLD", Date::fromYmd(2023, 1, 1), 510.0}})
            append("Jugador", [&](store::Table &t) {
                setField(t, "INIC", inic);
                setField(t, "STAT", "|");
                setField(t, "FULS", fuls);
                setField(t, "RATI", rati);
            });
        for (int week = 0; week < 4; ++week) {
            // Four weekly meetings ending on the last date: week 0 gives 2 March, then 9, 16 and
            // 23 March.
            const Date date = last.addDays(7 * (week - 3));
            for (const auto &[njug, rati] :
                 {std::pair{"RatP", 500.0}, {"ANA ", 520.0 + week * 10}, {"BETO", 480.0}})
                append("Ratings", [&](store::Table &t) {
                    setField(t, "NJUG", njug);
                    setField(t, "FECH", date);
                    setField(t, "RATI", rati);
                });
        }
        // OLD's only rating row is from 2023, outside the four meetings.
        append("Ratings", [&](store::Table &t) {
            setField(t, "NJUG", "OLD ");
            setField(t, "FECH", Date::fromYmd(2023, 1, 1));
            setField(t, "RATI", 510.0);
        });
        // A single game with ANA in all four seats on the last date. The PDF text shows it as
        // "23/03/24 ANA ANA ANA ANA".
        append("Juegos", [&](store::Table &t) {
            setField(t, "FECH", last);
            for (const char *f : {"JUG1", "JUG2", "JUG3", "JUG4"})
                setField(t, f, "ANA ");
            setField(t, "JSDT", 2.0);
        });

        const std::string pdf = (*m_dir / "desempeno.pdf").string();
        testsupport::ScriptedMessages messages;
        // The messages in order: the start-date question, answered with 1 February 2024, then the
        // notice saying where the PDF was saved.
        messages
            .expectQuestion(
                "Fecha de la reunion a partir de donde se extraeran los jugadores a considerar",
                Date::fromYmd(2024, 2, 1))
            .expect("IN", "Se guardo el archivo PDF en:\r\n" + pdf);
        int pages = 0;
        QString caption;
        QPageLayout::Orientation orientation = QPageLayout::Portrait;
        onNextModal([&](QWidget *selection) {
            QCOMPARE(selection->windowTitle(), QString("LISTA DE JUGADORES"));
            // ANA and BETO are marked; OLD (third) gets marked, BETO (second) unmarked.
            QWidget *list = QApplication::focusWidget();
            QVERIFY(list == testsupport::ctl(selection, 10));
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            onNextModal([&](QWidget *w) {
                auto *preview = qobject_cast<QPrintPreviewDialog *>(w);
                QVERIFY(preview);
                caption = preview->windowTitle();
                auto *view = preview->findChild<QPrintPreviewWidget *>();
                QTRY_VERIFY(view->pageCount() > 0);
                pages = view->pageCount();
                // Only the portrait or landscape choice is kept, for the check made after the
                // dialog closes.
                orientation = view->orientation() == QPageLayout::Landscape ? QPageLayout::Landscape
                                                                            : QPageLayout::Portrait;
                QAction *save = preview->findChild<QAction *>("savePdf");
                QVERIFY(save);
                QWidget *button = preview->findChild<QToolBar *>()->widgetForAction(save);
                // The file name is queued before the click, so the save dialog that the button
                // opens is answered with the path.
                nameTheFile(pdf);
                QTest::mouseClick(button, Qt::LeftButton);
                // The check runs inside the handler while the preview is still open, so the notice
                // must come from the save itself.
                QVERIFY(messages.done()); // where the file went, once it is written
                QTest::keyClick(w, Qt::Key_Escape);
            });
            testsupport::click(selection, 240);
        });
        reports::ESTADGRJ();
        QVERIFY(messages.done());
        // All four weeks fit on a single landscape page.
        QCOMPARE(caption, QString("Vista previa: Desempeño en las ultimas 4 reuniones"));
        QCOMPARE(pages, 1);
        QCOMPARE(orientation, QPageLayout::Landscape);
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        QVERIFY(std::filesystem::exists(pdf));
        const std::string text = testsupport::pdfText(pdf);
        QVERIFY2(text.find("Club de prueba") != std::string::npos, text.c_str());
        // The date in brackets is the session's today, set in init.
        QVERIFY(text.find("[01/06/2024]") != std::string::npos);
        QVERIFY(text.find("Desempeño en las ultimas 4 reuniones") != std::string::npos);
        QVERIFY(text.find("23/03/24 ANA ANA ANA ANA") != std::string::npos);
        QVERIFY(text.find("ANA") != std::string::npos);
        QVERIFY(text.find("OLD") != std::string::npos);
        // BETO was unmarked in the selection, so his name appears nowhere in the text, while ANA
        // and OLD do.
        QVERIFY(text.find("BETO") == std::string::npos);
        QCOMPARE(testsupport::pdfInfo(pdf, "Title"),
                 std::string("Desempeño en las ultimas 4 reuniones"));
    }

    void noPlayerPickedShowsNoPage()
    {
        testsupport::ScriptedMessages messages;
        messages.expectQuestion(
            "Fecha de la reunion a partir de donde se extraeran los jugadores a considerar",
            Date::fromYmd(2024, 2, 1));
        // No players are stored in this test's installation.
        bool previewed = false;
        onNextModal([&](QWidget *selection) {
            // If a preview did open, it would be rejected and flagged. The 600 ms wait after
            // ESTADGRJ gives a late preview time to be caught.
            onNextModal(
                [&](QWidget *w) {
                    previewed = true;
                    static_cast<QDialog *>(w)->reject();
                },
                500);
            testsupport::click(selection, 240); // "XXXX" never attended: nobody is marked
        });
        reports::ESTADGRJ();
        QTest::qWait(600);
        QVERIFY(!previewed);
    }

    void theClubAccountsGraphInThePreview()
    {
        // One account row on 2 March 2024, with income and balance both 120.
        append("CtasClub", [](store::Table &t) {
            setField(t, "FECH", Date::fromYmd(2024, 3, 2));
            setField(t, "CCON", "@@@");
            setField(t, "CONC", "Impuestos");
            setField(t, "INGR", 120.0);
            setField(t, "SLDO", 120.0);
        });
        QString caption;
        int pages = 0;
        onNextModal([&](QWidget *w) {
            caption = w->windowTitle();
            auto *view = w->findChild<QPrintPreviewWidget *>();
            QTRY_VERIFY(view->pageCount() > 0);
            pages = view->pageCount();
            // Both sides of the preview's minimum size must fit a 1366×768 screen.
            QVERIFY(w->minimumSizeHint().width() <= 1366 && w->minimumSizeHint().height() <= 768);
            QTest::keyClick(w, Qt::Key_Escape);
        });
        reports::CTASCLUB();
        QCOMPARE(caption, QString("Vista previa: Saldos en las Cuentas del Club"));
        QCOMPARE(pages, 1);
    }

    void printingWithoutAPrinterOffersAPdfFile()
    {
        // This path is reached only when no default printer exists; on a machine with one, the
        // test skips.
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("this machine has a printer");
        reports::LineGraph graph;
        graph.title = "Saldos en las Cuentas del Club";
        graph.dates = {Date::fromYmd(2024, 3, 2), Date::fromYmd(2024, 3, 9)};
        // Two dates with one value each, 10 and then -20, so the line crosses zero.
        graph.values = {{10}, {-20}};
        // The name is given without an extension. The file is expected with ".pdf" appended, both
        // in the notice and on disk.
        const std::string pdf = (*m_dir / "saldos").string();
        testsupport::ScriptedMessages messages;
        messages.expect("IN", "Se guardo el archivo PDF en:\r\n" + pdf + ".pdf");
        nameTheFile(pdf);
        QVERIFY(reports::printDirect(reports::LineGraphPage(graph)));
        QVERIFY(messages.done());
        QVERIFY(std::filesystem::exists(pdf + ".pdf"));
        QCOMPARE(testsupport::pdfInfo(pdf + ".pdf", "Pages"), std::string("1"));
        // Cancelling the file dialog prints nothing.
        onNextModal([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
        QVERIFY(!reports::printDirect(reports::LineGraphPage(graph)));
    }

    // The game sheets from their questions to the printer: on a machine without one, each
    // job of the two passes is offered as a PDF file, the fronts before the backs.
    void theGameSheetsWithoutAPrinterGoToPdfFilesInTwoPasses()
    {
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("this machine has a printer");
        const std::string fronts = (*m_dir / "frentes.pdf").string();
        const std::string backs = (*m_dir / "reversos.pdf").string();
        testsupport::ScriptedMessages messages;
        // The sheets ask two of them. The first pause is declined, and the fronts' name is queued
        // when that answer is given. The fronts' notice follows, then Yes to turning over and to
        // the second pause. Page 1 of 2 is accepted with the backs' name queued, its notice
        // follows, and page 2 of 2 is declined.
        messages.expectQuestion(testsupport::kSheetsHowMany, 2.0)
            .expect("YN", testsupport::kSheetsPause1, false, [&] { nameTheFile(fronts); })
            .expect("IN", "Se guardo el archivo PDF en:\r\n" + fronts)
            .expect("YN", testsupport::kSheetsTurnOver, true)
            .expect("YN", testsupport::kSheetsPause2, true)
            .expect(
                "YN", "Deseas que imprima ahora la pagina 1/2?", true, [&] { nameTheFile(backs); })
            .expect("IN", "Se guardo el archivo PDF en:\r\n" + backs)
            .expect("YN", "Deseas que imprima ahora la pagina 2/2?", false);
        reports::ESTADIMPHJS(false);
        QVERIFY(messages.done());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        // Two sheets give two front pages in one file. The backs file holds only page 1, because
        // page 2 was declined.
        QCOMPARE(testsupport::pdfInfo(fronts, "Pages"), std::string("2"));
        QCOMPARE(testsupport::pdfInfo(fronts, "Title"),
                 std::string("Hojas para jugadas de domino - parte 1"));
        QCOMPARE(testsupport::pdfInfo(backs, "Pages"), std::string("1"));
        QCOMPARE(testsupport::pdfInfo(backs, "Title"),
                 std::string("Hojas para jugadas de domino - parte 2, hoja 1 de 2"));
        QVERIFY(testsupport::pdfText(fronts).find("12") != std::string::npos);
        // The backs carry the text of the per-person rates by type of game.
        QVERIFY(testsupport::pdfText(backs).find("Tarifas por persona segun tipo de juegos")
                != std::string::npos);
    }
};

ZARVENDO_QTEST_MAIN(TestReportDialogs)
#include "tst_report_dialogs.moc"
