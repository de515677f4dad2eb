// The list windows of the utilities driven offscreen as a person uses them: the version
// history `LISTADO` (its text, rows and colours) and the backups window "Respaldos" (a
// backup taken from its button, a restore chosen with the keys and the question answered),
// checked against the files on disk.

#include "club/Backup.h"
#include "core/Session.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/DialogDriving.h"
#include "support/QtTestMain.h"
#include "support/TempDir.h"
#include "ui/Browse.h"
#include "ui/Colors.h"
#include "ui/Dialog.h"
#include "utilities/dialogs/UtilityDialogs.h"

#include <QHeaderView>
#include <QTextEdit>

#include <filesystem>
#include <fstream>
#include <map>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Builds a snapshot of the installation by reading each regular file directly in the folder, keyed
// by file name and holding its raw bytes. The iterator does not recurse, so the Respaldos
// subfolder and its backups never enter the snapshot.
std::map<std::string, std::string> filesOf(const fs::path &folder)
{
    std::map<std::string, std::string> files;
    for (const auto &e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename() != "TodFuera.DBF") {
            std::ifstream in(e.path(), std::ios::binary);
            // Binary mode and istreambuf_iterator read the whole file unchanged, so the
            // comparisons below are byte for byte.
            files[e.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
        }
    return files;
}

// Records every message; questions are answered yes.
struct Recorded : core::Messages
{
    // Installs itself as the message sink for as long as it lives, and removes itself in the
    // destructor. It must outlive every dialog whose messages the test reads.
    Recorded() { core::setMessages(this); }
    ~Recorded() override { core::setMessages(nullptr); }
    bool qormsg(const std::string &k,
                const std::string &t,
                const std::string &c,
                const std::string &) override
    {
        // Stored as kind|caption|text, which is the shape the assertions match. Returning true
        // answers yes to every question, including the restore's NY question.
        shown.push_back(k + "|" + c + "|" + t);
        return true;
    }
    void error(const std::string &t, const std::string &) override
    {
        // Errors keep the same three-part shape with an empty caption, so one vector holds every
        // kind of message in the order it was shown.
        shown.push_back("ERROR||" + t);
    }
    void errsis(const std::string &t, const std::string &) override
    {
        shown.push_back("ERRSIS||" + t);
    }
    core::PromptValue pregunta(const std::string &,
                               const core::PromptValue &v,
                               const std::string &,
                               const std::string &,
                               const std::string &) override
    {
        // Accepts whatever value is proposed, unchanged.
        return v;
    }
    std::vector<std::string> shown;
};

// Writes initials into the JUGADOR table on disk so the installation no longer matches its blank
// snapshot. The table is closed again afterwards, which leaves its work area free.
void appendPlayer(const std::string &initials)
{
    auto alias = store::ABREARCHIVO("JUGADOR");
    QVERIFY(alias);
    store::Table *t = store::area(*alias);
    QVERIFY(store::LOCKR(1, 0));
    QVERIFY(store::LOCKR(1));
    QVERIFY(t->setString(t->fieldIndex("INIC"), initials));
    store::LOCKR(0);
    store::CIERRA(*alias);
}

} // namespace

class TestListingDialogs : public QObject
{
    Q_OBJECT

private slots:
    void theVersionHistoryInItsColours()
    {
        bool checked = false;
        // The callback runs while the dialog is open. The flag proves it ran, because
        // showVersionHistory returns only after the dialog closes.
        onNextDialog([&](QWidget *w) {
            QCOMPARE(w->objectName(), QString("LISTADO"));
            QCOMPARE(w->windowTitle(),
                     QString("Historia de la versiones del Zarvendo y novedades"));
            QCOMPARE(dialogOf(w)->helpTopic(), QString("Acer_NoH"));
            QVERIFY(ctl<QTextEdit>(w, 20)->toPlainText().startsWith(
                "A continuacion mostramos en orden descendente, los cambios que se le han hecho "
                "al \"Zarvendo\" desde su inicio"));
            auto *list = ctl<ui::Browse>(w, 10);
            QCOMPARE(focused(), static_cast<QWidget *>(list));
            // QTRY_COMPARE waits until the mouse cursor has been moved onto the centre of control
            // 240.
            QTRY_COMPARE(QCursor::pos(), ctl(w, 240)->mapToGlobal(ctl(w, 240)->rect().center()));
            QAbstractItemModel *model = list->model();
            QStringList headings;
            for (int c = 0; c < model->columnCount(); ++c)
                headings << model->headerData(c, Qt::Horizontal).toString();
            QCOMPARE(headings, QStringList({"Version", "Fecha", "T", "Descripcion"}));
            // Five versions are listed, newest first, as the table below spells out.
            QCOMPARE(model->rowCount(), 5);
            const struct
            {
                const char *version, *date, *kind;
                QColor colour;
            } rows[] = {{"4.00", "01/12/10", "+", ui::kDarkGreen},
                        {"3.01", "10/09/10", "-", ui::kDarkRed},
                        {"3.00", "26/08/10", "+", ui::kDarkGreen},
                        {"2.00", "06/06/03", "+", ui::kDarkGreen},
                        {"1.00", "07/07/86", "+", ui::kDarkGreen}};
            for (int r = 0; r < 5; ++r) {
                QCOMPARE(model->index(r, 0).data().toString(), QString(rows[r].version));
                QCOMPARE(model->index(r, 1).data().toString(), QString(rows[r].date));
                QCOMPARE(model->index(r, 2).data().toString(), QString(rows[r].kind));
                // The colour covers every column of a row: "+" rows are dark green and the "-" row
                // is dark red.
                for (int c = 0; c < 4; ++c)
                    QCOMPARE(model->index(r, c).data(Qt::ForegroundRole).value<QColor>(),
                             rows[r].colour);
            }
            QCOMPARE(model->index(1, 3).data().toString(),
                     QString("Corregido: Reporte Resumen x Jugador. En algunos casos calculaba el "
                             "desempeño por pareja de forma erronea."));
            // The template's other buttons have no use here.
            for (int id : {180, 186, 210})
                QVERIFY(!ctl(w, id)->isVisible());
            // Down the list, then Tab to the exit and Enter.
            press(Qt::Key_Down);
            press(Qt::Key_Down);
            // Two Down presses from row 0 land on row 2.
            QCOMPARE(list->currentRow(), 2);
            QVERIFY(reach(ctl(w, 240)));
            press(Qt::Key_Return);
            QVERIFY(!w->isVisible());
            checked = true;
        });
        utilities::showVersionHistory();
        QVERIFY(checked);
    }

    void aBackupTakenAndRestoredFromTheWindow()
    {
        TempDir dir;
        // A fresh blank installation becomes the session's folder. Its snapshot is the reference
        // for the restore in step 2.
        QVERIFY(store::createBlankInstallation(dir.path().string(), {}));
        core::Session::instance().setInstallationFolder(dir.path().string());
        const auto blank = filesOf(dir.path());

        // Created before the first dialog, so every message from all three steps is recorded here.
        Recorded messages;
        // 1. Nothing listed yet: "Respaldar" takes the first backup.
        bool firstDone = false;
        onNextDialog([&](QWidget *w) {
            QCOMPARE(w->windowTitle(), QString("Respaldos de la informacion"));
            QCOMPARE(dialogOf(w)->helpTopic(), QString("Util_Res"));
            auto *list = ctl<ui::Browse>(w, 10);
            QCOMPARE(focused(), static_cast<QWidget *>(list));
            QCOMPARE(list->model()->rowCount(), 0);
            // Control 186 stays disabled while the list is empty and is enabled once a backup is
            // listed.
            QVERIFY(!ctl(w, 186)->isEnabled());
            QVERIFY(reach(ctl(w, 180)));
            // Space presses the focused button, which is 180, the one reached just above.
            press(Qt::Key_Space);
            QCOMPARE(list->model()->rowCount(), 1);
            QCOMPARE(list->model()->index(0, 1).data().toString(),
                     QString("Pedido por el usuario"));
            QVERIFY(ctl(w, 186)->isEnabled());
            press(Qt::Key_Escape);
            firstDone = true;
        });
        utilities::RESPALDOS();
        QVERIFY(firstDone);
        // The backup taken in step 1 is the only one on disk. Its folder and its taken time feed
        // the message checks below.
        const auto first = club::backups();
        QCOMPARE(first.size(), std::size_t(1));
        QCOMPARE(messages.shown.size(), std::size_t(1));
        // The file count in the message equals the size of the blank snapshot, so the backup held
        // exactly the installation's top-level files apart from TodFuera.DBF.
        QVERIFY(messages.shown[0].starts_with("IN|Respaldo terminado|Se respaldaron "
                                              + std::to_string(blank.size()) + " archivos ("));
        QVERIFY(messages.shown[0].ends_with(" KB) en la carpeta:\r\n" + first[0].folder));

        // 2. The club changes; the backup brings it back, chosen with the keys.
        appendPlayer("ABCD");
        // Confirms that appendPlayer's change reached disk before the restore is tried.
        QVERIFY(filesOf(dir.path()) != blank);
        messages.shown.clear();
        bool secondDone = false;
        onNextDialog([&](QWidget *w) {
            auto *list = ctl<ui::Browse>(w, 10);
            // The single backup is current. Return chooses it, and Recorded answers yes to the NY
            // question.
            QCOMPARE(list->currentRow(), 0);
            press(Qt::Key_Return);
            // The undo backup of the moment before the restore is listed first now.
            QCOMPARE(list->model()->rowCount(), 2);
            QVERIFY(list->model()->index(0, 1).data().toString().startsWith(
                "Antes de restaurar el respaldo del "));
            QCOMPARE(focused(), static_cast<QWidget *>(list));
            QVERIFY(reach(ctl(w, 240)));
            press(Qt::Key_Return);
            secondDone = true;
        });
        utilities::RESPALDOS();
        QVERIFY(secondDone);
        // Every file is back to its blank bytes.
        QCOMPARE(filesOf(dir.path()), blank);
        QCOMPARE(messages.shown.size(), std::size_t(2));
        QVERIFY(messages.shown[0].starts_with(
            "NY|Restaurar respaldo|Las tablas, indices y textos del club regresaran a como "
            "estaban el "
            + first[0].taken + "\r\n(Pedido por el usuario)."));
        QVERIFY(messages.shown[1].starts_with("IN|Respaldo restaurado|La informacion quedo como "
                                              "estaba el "
                                              + first[0].taken + "."));
        // The restore leaves no table open in any work area.
        for (int n = 1; n <= store::kWorkAreas; ++n)
            QCOMPARE(store::aliasOf(n), std::string());

        // 3. A backup whose list names a file outside the installation is listed as damaged,
        // and choosing it restores nothing.
        const fs::path damaged = dir.path() / "Respaldos" / "21000101-000000";
        // Copies the real backup under a new folder name, which the dialog below lists as row 0.
        fs::copy(first[0].folder, damaged);
        // Appends a line to the backup's list naming a path that climbs out of the installation.
        std::ofstream(damaged / "Respaldo.txt", std::ios::app) << "ausente=../Jugador.DBF\n";
        // The files as step 2 left them. Choosing the damaged backup must leave them exactly like
        // this.
        const auto restored = filesOf(dir.path());
        messages.shown.clear();
        bool thirdDone = false;
        onNextDialog([&](QWidget *w) {
            auto *list = ctl<ui::Browse>(w, 10);
            QCOMPARE(list->model()->rowCount(), 3);
            QCOMPARE(list->model()->index(0, 0).data().toString(), QString("21000101-000000"));
            QVERIFY(list->model()->index(0, 1).data().toString().startsWith("Dañado: "));
            QCOMPARE(list->currentRow(), 0);
            // Return on the damaged row shows one error and nothing else. The row count stays 3,
            // so no undo backup is taken either.
            press(Qt::Key_Return);
            QCOMPARE(list->model()->rowCount(), 3);
            press(Qt::Key_Escape);
            thirdDone = true;
        });
        utilities::RESPALDOS();
        QVERIFY(thirdDone);
        QCOMPARE(filesOf(dir.path()), restored);
        QCOMPARE(messages.shown.size(), std::size_t(1));
        QCOMPARE(messages.shown[0],
                 "ERROR||El respaldo 21000101-000000 esta danado y no se puede restaurar:\r\n"
                 "Respaldo.txt: nombra un archivo que no es de la instalacion: ../Jugador.DBF");
    }
};

ZARVENDO_QTEST_MAIN(TestListingDialogs)
#include "tst_listing_dialogs.moc"
