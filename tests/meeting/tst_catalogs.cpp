// The players and concepts catalogs' edit rules: additions that turn into edits, short keys,
// the vertical bar for no short key, and what a cancelled addition returns.

#include "MeetingFixture.h"
#include "meeting/Catalogs.h"

using namespace meeting;

namespace {

// Each helper opens its own alias on a table and closes it before returning, so every check reads
// what was stored rather than an editor's buffer, and no alias stays open between steps.
class Catalogs : public testsupport::MeetingFixture
{
protected:
    // The row of `recno` in `Jugador`, read afresh.
    struct Player
    {
        // `inic` is read with getString and so keeps its padding (the first test expects "ana "),
        // while `nomb` is read trimmed.
        std::string inic, nomb, stat;
        // These come from fields 3, 5 and 6, and `fuls` from field 4, so the struct order is not
        // the column order.
        double seas, puga, rati;
        core::Date fuls;
    };
    Player player(std::uint32_t recno)
    {
        auto alias = store::ABREARCHIVO("Jugador");
        store::Table &t = *store::area(*alias);
        EXPECT_TRUE(t.goTo(recno));
        // A date that getDate cannot supply becomes a default-constructed Date, which the first
        // test checks with isEmpty.
        Player p{t.getString(0),
                 t.getTrimmed(1),
                 t.getString(2),
                 t.getNumber(3),
                 t.getNumber(5),
                 t.getNumber(6),
                 t.getDate(4).value_or(core::Date())};
        store::CIERRA(*alias);
        return p;
    }
    // Initials in `STAT` order, as the list shows them.
    std::vector<std::string> listed(const char *table, const char *order, int field)
    {
        auto alias = store::ABREARCHIVO(table);
        store::Table &t = *store::area(*alias);
        EXPECT_TRUE(t.setOrder(order));
        EXPECT_TRUE(t.goTop());
        std::vector<std::string> out;
        // Walks from the top of the chosen order to end of file, trimming field `field` of each
        // row; it serves both the players and the concepts tables.
        while (!t.eof()) {
            out.push_back(t.getTrimmed(field));
            EXPECT_TRUE(t.skip(1));
        }
        store::CIERRA(*alias);
        return out;
    }
    std::uint32_t count(const char *table)
    {
        auto alias = store::ABREARCHIVO(table);
        // recordCount yields a result that is dereferenced unchecked, so a failed count would not
        // be caught here.
        const std::uint32_t n = *store::area(*alias)->recordCount();
        store::CIERRA(*alias);
        return n;
    }
    // Adds a player through the edit dialog's rules.
    std::uint32_t addPlayer(const std::string &inic, const std::string &key)
    {
        // Follows the dialog's order: start an addition with the initials, validate them with
        // JUGVCVE (which may turn the addition into an edit), fill the name and key, validate the
        // key with JUGVCC, then store.
        PlayerEditor e;
        EXPECT_TRUE(e.start(0, inic));
        EXPECT_TRUE(JUGVCVE(e));
        e.buffer()["NOMB"].text = "Jugador " + inic;
        e.buffer()["STAT"].text = key;
        EXPECT_TRUE(JUGVCC(e));
        // finish(true) writes the row and gives its record number.
        return *e.finish(true);
    }
};

} // namespace

TEST_F(Catalogs, ANewPlayerStartsAtRating500WithNoHistory)
{
    const std::uint32_t r = addPlayer("ana", "1");
    const Player p = player(r);
    // The initials come back four characters wide and in the case they were given.
    EXPECT_EQ(p.inic, "ana ");
    EXPECT_EQ(p.nomb, "Jugador ana");
    EXPECT_EQ(p.stat, "1");
    // A new row starts at rating 500 with zero seasons and points and an empty last-session date.
    EXPECT_EQ(p.rati, 500);
    EXPECT_EQ(p.seas, 0);
    EXPECT_EQ(p.puga, 0);
    EXPECT_TRUE(p.fuls.isEmpty());
}

TEST_F(Catalogs, ExistingInitialsWhileAddingTurnTheAdditionIntoAnEdit)
{
    // The row is written directly, with the bar as its key and non-zero statistics, so that an
    // edit's write-back of fields it never shows can be checked.
    const std::uint32_t ana = append("Jugador", [](store::Table &t) {
        set(t, "INIC", "ANA");
        set(t, "NOMB", "Ana");
        set(t, "STAT", "|");
        set(t, "SEAS", 7);
        set(t, "PUGA", -12);
        set(t, "RATI", 612.5);
        set(t, "FULS", core::Date::fromYmd(2026, 3, 1));
    });
    const std::uint32_t before = count("Jugador");

    PlayerEditor e;
    ASSERT_TRUE(e.start(0, "ANA"));
    EXPECT_TRUE(e.adding());
    // Finding "ANA" while adding moves the editor onto that row.
    EXPECT_TRUE(JUGVCVE(e));
    EXPECT_FALSE(e.adding());
    // The switch is reported once: the flag clears when it is taken.
    EXPECT_TRUE(e.takeSwitchedFromAdding()); // the dialog beeps once
    EXPECT_FALSE(e.takeSwitchedFromAdding());
    EXPECT_EQ(e.recno(), ana);
    // Only three characters are compared because the buffer may carry the field's padding.
    EXPECT_EQ(e.buffer()["NOMB"].text.substr(0, 3), "Ana");
    EXPECT_EQ(e.buffer()["STAT"].text, " "); // the bar is shown blank
    e.buffer()["NOMB"].text = "Ana Maria";
    EXPECT_EQ(*e.finish(true), ana);

    // An unchanged count shows the save rewrote the row instead of appending one.
    EXPECT_EQ(count("Jugador"), before);
    const Player p = player(ana);
    EXPECT_EQ(p.nomb, "Ana Maria");
    EXPECT_EQ(p.stat, "|");
    // The statistics are written back as they were read.
    EXPECT_EQ(p.seas, 7);
    EXPECT_EQ(p.puga, -12);
    EXPECT_EQ(p.rati, 612.5);
    EXPECT_EQ(p.fuls, core::Date::fromYmd(2026, 3, 1));
}

TEST_F(Catalogs, ACancelledAdditionStoresNothingAndReturnsTheFirstPlayerByInitials)
{
    addPlayer("ZOE", "");
    // In initials order BOB comes before the installation's "XXXX" and before ZOE, although ZOE is
    // stored first.
    const std::uint32_t bob = addPlayer("BOB", "2"); // first by initials, not by row
    const std::uint32_t before = count("Jugador");
    PlayerEditor e;
    ASSERT_TRUE(e.start(0, "NEW"));
    EXPECT_TRUE(JUGVCVE(e));
    // Cancelling an addition that found nothing writes no row and still returns a record: the
    // first by initials.
    EXPECT_EQ(*e.finish(false), bob);
    EXPECT_EQ(count("Jugador"), before);
}

TEST_F(Catalogs, ABlankShortKeyIsStoredAsTheBarAndListedAfterEveryKey)
{
    // The installation's "XXXX" has no short key.
    addPlayer("ZOE", "9");
    const std::uint32_t abe = addPlayer("ABE", " ");
    addPlayer("MAX", "A");
    EXPECT_EQ(player(abe).stat, "|");
    // The bar (character 124) sorts after digits and upper-case letters, so "9" and "A" lead and
    // the players with no key come last.
    EXPECT_EQ(listed("Jugador", "STAT", 0),
              (std::vector<std::string>{"ZOE", "MAX", "ABE", "XXXX"}));

    PlayerEditor e;
    ASSERT_TRUE(e.start(abe));
    // Editing a row that holds the bar shows its key blank.
    EXPECT_EQ(e.buffer()["STAT"].text, " ");
}

TEST_F(Catalogs, AShortKeyIsRefusedOnlyWhenAnotherPlayerHoldsIt)
{
    const std::uint32_t ana = addPlayer("ANA", "1");
    addPlayer("BOB", "2");
    struct Case
    {
        std::uint32_t recno; // 0: adding
        std::string key;
        bool accepted;
    } cases[] = {
        {ana, "1", true},  // her own key
        {ana, "2", false}, // Bob's
        {ana, "3", true},  // nobody's
        {ana, " ", true},  // none
        {0, "1", false},   // adding: any holder counts
        {0, "|", true},    // the bar means no key
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.recno << " '" << c.key << "'");
        // A refused key must raise an error that names its holder: "1" belongs to ANA and "2" to
        // BOB.
        if (!c.accepted)
            m_messages.expect("ERROR",
                              std::string("El jugador: \"") + (c.key == "1" ? "ANA" : "BOB")
                                  + "\" ya la tiene asignada");
        PlayerEditor e;
        // A non-zero recno edits that row; 0 starts an addition, where any holder of the key
        // counts against it.
        ASSERT_TRUE(e.start(c.recno, "NEW"));
        e.buffer()["STAT"].text = c.key;
        // JUGVCC returns whether the key was accepted, and m_messages.done confirms the scripted
        // error was raised exactly when expected.
        EXPECT_EQ(JUGVCC(e), c.accepted);
        EXPECT_TRUE(m_messages.done());
        // The cursor is back in initials order on its row.
        EXPECT_EQ(store::area(e.alias())->order(), "INIC");
        // Only an edit has a row to return to.
        if (c.recno) {
            EXPECT_EQ(store::area(e.alias())->recno(), c.recno);
        }
        // Each case is cancelled so nothing is stored and the next case starts from the same two
        // players.
        ASSERT_TRUE(e.finish(false));
    }
}

TEST_F(Catalogs, TheReservedConceptIsFoundWhileAddingAndAnEditKeepsItsRow)
{
    const std::uint32_t before = count("Concepto");
    ConceptEditor e;
    // An addition with the reserved key "@@@" is expected to find the installation's own concept
    // and switch to editing it.
    ASSERT_TRUE(e.start(0));
    e.buffer()["CLVE"].text = "@@@";
    EXPECT_TRUE(CONCVCVE(e));
    EXPECT_FALSE(e.adding());
    EXPECT_TRUE(e.takeSwitchedFromAdding());
    EXPECT_EQ(e.buffer()["DESC"].text.substr(0, 9), "Impuestos");
    e.buffer()["DESC"].text = "Impuestos del juego";
    const std::uint32_t r = *e.finish(true);
    EXPECT_EQ(count("Concepto"), before);
    // A single row listed, holding the new description, shows the edit wrote over the reserved
    // concept instead of adding one.
    EXPECT_EQ(listed("Concepto", "CLVE", 1), (std::vector<std::string>{"Impuestos del juego"}));
    // The reserved concept is row 1 of the blank installation.
    EXPECT_EQ(r, 1u);
}

TEST_F(Catalogs, AConceptIsAddedUnlessCancelledWhichReturnsTheFirstByKey)
{
    {
        ConceptEditor e;
        ASSERT_TRUE(e.start(0));
        e.buffer()["CLVE"].text = "REF";
        EXPECT_TRUE(CONCVCVE(e));
        EXPECT_TRUE(e.adding());
        e.buffer()["DESC"].text = "Refrescos";
        // In a blank installation REF becomes row 2, after the reserved row.
        EXPECT_EQ(*e.finish(true), 2u);
    }
    // This editor never validates its key and is cancelled, so CAF is never stored.
    ConceptEditor e;
    ASSERT_TRUE(e.start(0));
    e.buffer()["CLVE"].text = "CAF";
    EXPECT_EQ(*e.finish(false), 1u); // "@@@" sorts first
    EXPECT_EQ(listed("Concepto", "CLVE", 0), (std::vector<std::string>{"@@@", "REF"}));
}
