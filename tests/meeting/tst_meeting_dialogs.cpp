// The meeting dialogs driven offscreen: the players edit turning an addition into an edit,
// a refused short key, the concepts list hiding the tax concept, the stakes dialog and the
// player selection.

#include "core/Session.h"
#include "meeting/Catalogs.h"
#include "meeting/Stakes.h"
#include "meeting/dialogs/MeetingDialogs.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/Keyboard.h"
#include "support/ModalDialogs.h"
#include "support/QtTestMain.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "ui/Browse.h"
#include "ui/Dialog.h"
#include "ui/EditField.h"
#include "ui/Sound.h"

#include <QLabel>

using namespace meeting;
using core::Date;

namespace {

// qobject_cast gives null when the widget is not a ui::Dialog.
ui::Dialog *dialogOf(QWidget *w)
{
    return qobject_cast<ui::Dialog *>(w);
}

void click(QWidget *w, int id)
{
    QTest::mouseClick(dialogOf(w)->control(id), Qt::LeftButton);
}

// Reaches field `id` with Tab or Shift+Tab, types `text` over what it holds and leaves it
// (with Tab, unless it filled up and moved on by itself).
void type(QWidget *w, int id, const QString &text)
{
    testsupport::reach(dialogOf(w)->control(id));
    testsupport::fill(text);
}

// Opens and closes its own alias, so the count reflects what was stored.
std::uint32_t rows(const char *table)
{
    auto alias = store::ABREARCHIVO(table);
    const std::uint32_t n = *store::area(*alias)->recordCount();
    store::CIERRA(*alias);
    return n;
}

} // namespace

// init gives every test slot a fresh blank installation; cleanup closes all aliases before
// deleting the folder.
class TestMeetingDialogs : public QObject
{
    Q_OBJECT

    testsupport::TempDir *m_dir = nullptr;

    // Unlike the catalog tests' helper, this one skips both validations and stores the row as
    // filled.
    std::uint32_t addPlayer(const std::string &inic, const std::string &key)
    {
        PlayerEditor e;
        e.start(0, inic);
        e.buffer()["STAT"].text = key;
        e.buffer()["NOMB"].text = "Jugador " + inic;
        return *e.finish(true);
    }

private slots:
    void init()
    {
        m_dir = new testsupport::TempDir;
        QVERIFY(store::createBlankInstallation(m_dir->path().string(), {}));
        core::Session::instance().setInstallationFolder(m_dir->path().string());
    }
    void cleanup()
    {
        store::CIERRA();
        delete m_dir;
    }

    void existingInitialsTurnTheAdditionIntoAnEdit()
    {
        testsupport::ScriptedMessages messages;
        const std::uint32_t ana = addPlayer("ANA", "1");
        const std::uint32_t before = rows("Jugador");
        const int beeps = ui::beepCount();
        QString nameShown;
        bool initialsEnabled = true;
        testsupport::onNextModal([&](QWidget *w) {
            // Typing the initials in lower case still finds ANA, and the editor switches to her
            // row.
            type(w, 1, "ana");
            nameShown = dialogOf(w)->control<ui::EditField>(2)->text();
            // After the switch the initials field is read as disabled, since the row is now fixed.
            initialsEnabled = dialogOf(w)->control(1)->isEnabled();
            click(w, 151);
        });
        // Accepting returns ANA's row; one beep marks the switch, and the row count stays the
        // same.
        QCOMPARE(JUGADOREDIT(0), ana);
        QCOMPARE(ui::beepCount(), beeps + 1);
        QVERIFY(nameShown.startsWith("Jugador ANA"));
        QVERIFY(!initialsEnabled);
        QCOMPARE(rows("Jugador"), before);
    }

    // Adding a player by keys: Tab goes initials, name, short key, then the accept button
    // and the cancel button; the dialog keeps its size while a long name and the long
    // status text of the short key show, so its buttons stay under the pointer.
    void theAddDialogTabsToAcceptAndKeepsItsSize()
    {
        testsupport::ScriptedMessages messages;
        QList<QSize> sizes;
        QStringList order;
        testsupport::onNextModal([&](QWidget *w) {
            using testsupport::focused;
            // Sizes are taken at the start, after a long name, on the short key and back on
            // accept, and all must match the first.
            sizes << w->size();
            order << focused()->objectName();
            // fill leaves the field by itself, so focus moves from initials to name.
            testsupport::fill("zoe");
            order << focused()->objectName();
            // typeKeys does not leave the field, so Tab is pressed to reach the short key.
            testsupport::typeKeys("Zoe Zapata de la Torre Gomez");
            sizes << w->size();
            testsupport::press(Qt::Key_Tab);
            order << focused()->objectName();
            sizes << w->size();
            testsupport::typeKeys("7"); // one character fills the key: Tab leaves it
            testsupport::press(Qt::Key_Tab);
            order << focused()->objectName();
            testsupport::press(Qt::Key_Tab);
            order << focused()->objectName();
            // Shift+Tab from cancel returns to accept, and Return then stores the player.
            testsupport::press(Qt::Key_Backtab, Qt::ShiftModifier);
            order << focused()->objectName();
            sizes << w->size();
            testsupport::press(Qt::Key_Return);
        });
        const std::uint32_t before = rows("Jugador");
        JUGADOREDIT(0);
        // ctl_151 is the accept button and ctl_161 the cancel button.
        QCOMPARE(order, QStringList({"ctl_1", "ctl_2", "ctl_3", "ctl_151", "ctl_161", "ctl_151"}));
        for (const QSize &size : sizes)
            QCOMPARE(size, sizes.first());
        QCOMPARE(rows("Jugador"), before + 1);
    }

    // A short key another player holds is refused also when Escape closes the dialog
    // before the field is left: the dialog stays open on the key, and once it is mended,
    // Escape stores the player with it.
    void anotherPlayersShortKeyIsRefusedAlsoOnEscape()
    {
        testsupport::ScriptedMessages messages;
        addPlayer("ANA", "1");
        messages.expect("ERROR", "El jugador: \"ANA\" ya la tiene asignada");
        bool stayedOpen = false;
        testsupport::onNextModal([&](QWidget *w) {
            using testsupport::focused;
            testsupport::fill("bob");
            testsupport::fill("Roberto");
            // Focus stays on the key field, so Escape arrives before the field is left.
            testsupport::typeKeys("1");
            QCOMPARE(focused(), dialogOf(w)->control(3));
            testsupport::press(Qt::Key_Escape); // refused with the message
            stayedOpen = w->isVisible();
            QCOMPARE(focused(), dialogOf(w)->control(3));
            testsupport::typeKeys("4"); // over the refused key
            // With a free key, Escape stores the player.
            testsupport::press(Qt::Key_Escape);
        });
        JUGADOREDIT(0);
        QVERIFY(stayedOpen);
        // done confirms the one scripted error was raised.
        QVERIFY(messages.done());
        // Each short key has one holder.
        PlayerEditor e;
        // Finding BOB through the editor shows what the dialog stored.
        QVERIFY(e.start(0, "BOB"));
        QVERIFY(JUGVCVE(e));
        QCOMPARE(e.buffer()["STAT"].text, std::string("4"));
        QCOMPARE(e.buffer()["NOMB"].text.substr(0, 7), std::string("Roberto"));
    }

    void anotherPlayersShortKeyKeepsTheFocusAndCancelStoresNothing()
    {
        testsupport::ScriptedMessages messages;
        addPlayer("ANA", "1");
        const std::uint32_t before = rows("Jugador");
        messages.expect("ERROR", "El jugador: \"ANA\" ya la tiene asignada");
        bool keptFocus = false;
        testsupport::onNextModal([&](QWidget *w) {
            type(w, 1, "BOB");
            type(w, 3, "1");
            // The refused key keeps the focus on its field; cancel then stores nothing.
            keptFocus = QApplication::focusWidget() == dialogOf(w)->control(3);
            click(w, 161);
        });
        QCOMPARE(JUGADOREDIT(0), 2u); // ANA, first by initials
        QVERIFY(keptFocus);
        QCOMPARE(rows("Jugador"), before);
    }

    void thePlayersListShowsNoShortKeyBlankAndMovesToTheAddedPlayer()
    {
        testsupport::ScriptedMessages messages;
        addPlayer("ANA", "1"); // before "XXXX", which has no short key
        QStringList keys, initials;
        QColor ratingColour;
        std::uint32_t current = 0, added = 0;
        // Column 0 of the browse shows the short key and column 1 the initials.
        testsupport::onNextModal([&](QWidget *list) {
            auto *browse = dialogOf(list)->control<ui::Browse>(10);
            for (int r = 0; r < browse->model()->rowCount(); ++r) {
                keys << browse->model()->index(r, 0).data().toString();
                initials << browse->model()->index(r, 1).data().toString().trimmed();
            }
            ratingColour = browse->model()->index(0, 5).data(Qt::ForegroundRole).value<QColor>();
            // The next modal handler must be set before the click that opens the edit dialog,
            // because that dialog runs modally inside the click.
            testsupport::onNextModal([&](QWidget *edit) {
                type(edit, 1, "bob");
                click(edit, 151);
            });
            click(list, 170);
            // After the addition the list is on the new player, whose row is the last one stored.
            current = browse->currentRecno();
            // Control 240 closes the list.
            click(list, 240);
        });
        JUGADORLIST();
        // XXXX's bar is shown blank.
        QCOMPARE(keys, QStringList({"1", " "}));
        QCOMPARE(initials, QStringList({"ANA", "XXXX"}));
        QCOMPARE(ratingColour, QColor(0, 128, 0)); // 500 is not below 500
        added = rows("Jugador");
        QCOMPARE(current, added);
    }

    void theConceptsListHidesTheTaxConceptAndAddsThroughItsDialog()
    {
        testsupport::ScriptedMessages messages;
        QStringList before, after;
        const auto keys = [](QWidget *w) {
            auto *list = dialogOf(w)->control<ui::Browse>(10);
            QStringList out;
            for (int r = 0; r < list->model()->rowCount(); ++r)
                out << list->model()->index(r, 0).data().toString();
            return out;
        };
        testsupport::onNextModal([&](QWidget *list) {
            // The list starts empty although the reserved concept is stored, so it is hidden.
            before = keys(list);
            testsupport::onNextModal([&](QWidget *edit) {
                type(edit, 1, "ref");
                type(edit, 2, "Refrescos");
                click(edit, 151);
            });
            click(list, 170);
            after = keys(list);
            click(list, 240);
        });
        CONCEPTOLIST();
        QCOMPARE(before, QStringList());
        QCOMPARE(after, QStringList({"REF"}));
        // The table holds the reserved concept plus REF.
        QCOMPARE(rows("Concepto"), 2u);
    }

    void theStakesDialogShowsTheTaxAndStoresOnlyWhenAccepted()
    {
        testsupport::ScriptedMessages messages;
        const Stakes start{{1, 2, 3}, {4, 5, 6}};
        QVERIFY(saveStakes(start));

        // Cancelled: nothing stored.
        testsupport::onNextModal([&](QWidget *w) {
            // Control 21 is the first winner amount; cancelling leaves the stored stakes as they
            // were.
            type(w, 21, "10");
            click(w, 161);
        });
        // CAPJUEMICU returns true when the dialog is cancelled.
        QVERIFY(CAPJUEMICU());
        QCOMPARE(*loadStakes(), start);

        messages.expect("ERROR",
                        "El importe que recibira cada ganador debe estar entre -9,999 y 99,999");
        messages.expect("IN",
                        "Abandonare el modulo de captura para que a partir de ahora entren en "
                        "vigor las nuevas capturas o modificaciones");
        QString tax;
        bool keptFocus = false;
        testsupport::onNextModal([&](QWidget *w) {
            // 100000 is refused with the range error and the focus stays on the field.
            type(w, 1, "100000");
            keptFocus = QApplication::focusWidget() == dialogOf(w)->control(1);
            // Control 1 is the third winner amount and control 22 the first loser amount.
            type(w, 1, "20");
            type(w, 21, "10");
            type(w, 22, "15");
            // Label 23 shows the tax for the amounts typed, here 10.
            tax = dialogOf(w)->control<QLabel>(23)->text().trimmed();
            click(w, 151);
        });
        // Accepting stores the stakes, shows the notice about leaving capture, and returns false.
        QVERIFY(!CAPJUEMICU());
        QVERIFY(keptFocus);
        QCOMPARE(tax, QString("10"));
        QCOMPARE(*loadStakes(), (Stakes{{10, 2, 20}, {15, 5, 6}}));
    }

    void theSelectionTogglesMarksAndReturnsTheMarkedInListOrder()
    {
        testsupport::ScriptedMessages messages;
        // Today's date is fixed so the session dates below fall before it.
        core::Session::instance().FHOY = Date::fromYmd(2026, 5, 20);
        for (const auto &[inic, fuls] : {std::pair{"OLD", Date::fromYmd(2026, 1, 5)},
                                         std::pair{"NEW", Date::fromYmd(2026, 5, 2)}}) {
            PlayerEditor e;
            e.start(0, inic);
            e.buffer()["FULS"].date = fuls;
            QVERIFY(e.finish(true));
        }
        messages.expectQuestion(
            "Fecha de la reunion a partir de donde se extraeran los jugadores a considerar",
            Date::fromYmd(2026, 5, 1));
        testsupport::onNextModal([&](QWidget *w) {
            auto *list = dialogOf(w)->control<ui::Browse>(10);
            // Control 180 is hidden in this selection.
            QVERIFY(dialogOf(w)->control(180)->isHidden());
            // Each Return on a row toggles its mark; row 0 holds NEW and row 1 OLD.
            list->setCurrentRow(1); // OLD: mark it
            QTest::keyClick(list, Qt::Key_Return);
            list->setCurrentRow(0); // NEW: unmark it, then mark it again
            QTest::keyClick(list, Qt::Key_Return);
            // An unmarked row shows a blank in column 0.
            QCOMPARE(list->model()->index(0, 0).data().toString(), QString(" "));
            QTest::keyClick(list, Qt::Key_Return);
            click(w, 240);
        });
        const auto selected = PD_SELJUG("Repo_RXJ");
        QCOMPARE(selected.size(), std::size_t(2));
        // The marked players come back in list order, their initials padded to four characters
        // with an underscore.
        QCOMPARE(selected[0].initials, std::string("NEW_"));
        QCOMPARE(selected[1].initials, std::string("OLD_"));
    }
};

ZARVENDO_QTEST_MAIN(TestMeetingDialogs)
#include "tst_meeting_dialogs.moc"
