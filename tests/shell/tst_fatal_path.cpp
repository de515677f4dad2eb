// The fatal path of LOCKR inside a running dialog: the main window closes, the dialog (and
// the window under it) with it, run() reports a cancel, and not one byte of the tables
// changes, whatever had been typed.

#include "SmallClub.h"
#include "core/Session.h"
#include "meeting/dialogs/MeetingDialogs.h"
#include "shell/MainWindow.h"
#include "store/TableAccess.h"
#include "support/Keyboard.h"
#include "support/ModalDialogs.h"
#include "support/QtTestMain.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "ui/Dialog.h"

#include <QStandardPaths>

#include <memory>

#include <filesystem>
#include <fstream>
#include <map>
#include <source_location>
#include <sstream>

using namespace testsupport;

namespace {

// The day the small club is laid down for, also handed to CAPJUEGOS so the game dialog works on
// the same date.
const core::Date kDay = core::Date::fromYmd(2026, 12, 5);

// Control `id` of the ui::Dialog the script was handed, found by the numbers the dialog gives its
// controls.
QWidget *ctl(QWidget *w, int id)
{
    return qobject_cast<ui::Dialog *>(w)->control(id);
}

// Every file of the folder, byte for byte.
std::map<std::string, std::string> snapshot(const std::filesystem::path &dir)
{
    // Keyed by bare file name, so two snapshots of the same folder compare file by file.
    std::map<std::string, std::string> files;
    // Only the folder's own entries are read, not those of folders inside it.
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        // Binary mode keeps the bytes as they are on disk, so any change counts.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        files[entry.path().filename().string()] = bytes.str();
    }
    return files;
}

// A lock asked where there is no row, as a damaged table or another copy's pack would make
// one: the session ends.
void lockPastTheEnd(ScriptedMessages &messages)
{
    // Going to the last row and skipping one more leaves the table past its end, where there is no
    // row to lock.
    auto alias = store::ABREARCHIVO("Jugador");
    QVERIFY(alias);
    store::Table *t = store::area(*alias);
    QVERIFY(t->goBottom());
    QVERIFY(t->skip(1));
    // The location is taken here and passed to LOCKR, so the line in the expected message is this
    // one and not one inside LOCKR.
    const auto where = std::source_location::current();
    // Expected before the call because LOCKR raises the message while it runs.
    messages.expect("ERRSIS",
                    "No es posible bloquear un registro inexistente.\r\nAbortare el sistema.\r\n"
                    "(lockPastTheEnd/"
                        + std::to_string(where.line()) + "/" + *alias + ")");
    QVERIFY(!store::LOCKR(1, -1, *alias, where));
}

} // namespace

class TestFatalPath : public QObject
{
    Q_OBJECT

    std::unique_ptr<SmallClubFolder> m_club;

private slots:
    // Qt's test mode keeps standard paths away from the real user's folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each data row gets a fresh club, since the previous row ended its session.
    void init() { m_club = std::make_unique<SmallClubFolder>(kDay); }
    void cleanup() { m_club.reset(); }

    void aFatalLockInsideADialogWritesNothing_data()
    {
        QTest::addColumn<QString>("dialog");
        for (const char *dialog :
             {"game", "participant", "club row", "player", "concept", "stakes"})
            QTest::newRow(dialog) << dialog;
    }
    void aFatalLockInsideADialogWritesNothing()
    {
        QFETCH(QString, dialog);
        ScriptedMessages messages;
        shell::MainWindow main;
        main.setStartupOnShow(false);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        std::map<std::string, std::string> before;
        // Set only inside the callback, so it proves the lock really ran inside the dialog.
        bool ended = false;
        // Whatever the dialog holds typed, the session ends under it.
        const auto endTheSession = [&](QWidget *w) {
            // Taken after the typing and just before the lock, so anything the dialog writes while
            // it is torn down shows as a difference.
            before = snapshot(m_club->dir.path());
            lockPastTheEnd(messages);
            // Waits for the dialog to close as the session ends under it.
            QTRY_VERIFY(!w->isVisible());
            ended = true;
        };
        ModalScript script;
        std::function<void()> module;
        // All three dialogs are reached through CAPJUEGOS; "participant" and "club row" first open
        // a second dialog from the first one, through control 51 with Enter or a click on control
        // 53.
        if (dialog == "game" || dialog == "participant" || dialog == "club row") {
            module = [] { meeting::CAPJUEGOS(kDay); };
            script.then([&](QWidget *w) {
                if (dialog == "game") {
                    for (const char *player : {"beto", "ana", "dora", "carl", "2"})
                        fill(player);
                    endTheSession(w);
                } else if (dialog == "participant") {
                    QVERIFY(reach(ctl(w, 51)));
                    press(Qt::Key_Return);
                } else {
                    clickCentre(ctl(w, 53));
                }
            });
            if (dialog == "participant") {
                script.then([&](QWidget *w) {
                    fill("50"); // other income
                    fill("20"); // other expense
                    endTheSession(w);
                });
            } else if (dialog == "club row") {
                script.then([&](QWidget *w) {
                    fill("Hielo");
                    QVERIFY(reach(ctl(w, 6)));
                    fill("30");
                    endTheSession(w);
                });
            }
        } else if (dialog == "player") {
            module = [] { meeting::JUGADORLIST(); };
            script
                .then([](QWidget *) {
                    press(Qt::Key_Return); // edits the player under the cursor
                })
                .then([&](QWidget *w) {
                    QCOMPARE(focused(), ctl(w, 2));
                    fill("Otro nombre");
                    fill("9");
                    endTheSession(w);
                });
        } else if (dialog == "concept") {
            module = [] { meeting::CONCEPTOLIST(); };
            script.then([](QWidget *w) { clickCentre(ctl(w, 170)); }).then([&](QWidget *w) {
                fill("hie");
                fill("Hielo");
                endTheSession(w);
            });
        } else {
            module = [] { meeting::CAPJUEMICU(); };
            script.then([&](QWidget *w) {
                fill("99");
                endTheSession(w);
            });
        }
        // Runs the module's modal dialogs; it returns only once the scripted steps have ended the
        // session.
        module();
        QVERIFY(ended);
        QVERIFY(script.done());
        QVERIFY(!main.isVisible());
        // FINORM stays false after the fatal end.
        QVERIFY(!core::Session::instance().FINORM);
        QVERIFY(messages.done());
        // CIERRA runs before the second snapshot, so the comparison also covers what closing does
        // to the files.
        store::CIERRA();
        const auto after = snapshot(m_club->dir.path());
        // Equal counts plus a lookup of every earlier name show no file was added or lost; at()
        // throws if a name is gone.
        QCOMPARE(after.size(), before.size());
        for (const auto &[file, bytes] : before)
            QVERIFY2(after.at(file) == bytes, file.c_str());
    }
};

ZARVENDO_QTEST_MAIN(TestFatalPath)
#include "tst_fatal_path.moc"
