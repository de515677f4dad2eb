/*
 * Sets up a blank installation in a temporary folder for each report test, points the session
 * singleton at it with a fixed club name and date, and closes the tables after each test. Tests
 * fill the tables through rating, game and player, which each pass one row to append. append opens
 * the table, takes its locks, lets the caller's lambda write fields through the set overloads,
 * releases the lock and closes the table. chosen builds marked selection rows in memory without
 * touching any table.
 */
#pragma once

// A blank installation in a temporary folder for the report tests, and rows stored straight
// into its tables.

#include "core/Session.h"
#include "meeting/Selection.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace testsupport {

class ReportTables : public testing::Test
{
protected:
    void SetUp() override
    {
        // The installation must exist before the session is pointed at its folder.
        ASSERT_TRUE(store::createBlankInstallation(m_dir.path().string(), {}));
        core::Session &session = core::Session::instance();
        session.setInstallationFolder(m_dir.path().string());
        session.EMPRESA[0] = "Club de prueba";
        // A fixed FHOY keeps report dates independent of the clock.
        session.FHOY = core::Date::fromYmd(2024, 6, 1);
    }
    void TearDown() override { store::CIERRA(); }

    // Appends `count` rows to `table`, filled by `fill(i, table)`.
    template<typename Fill>
    void append(const std::string &table, int count, Fill fill)
    {
        auto alias = store::ABREARCHIVO(table);
        ASSERT_TRUE(alias);
        store::Table &t = *store::area(*alias);
        for (int i = 0; i < count; ++i) {
            // Each row takes two LOCKR calls with 1 before filling and one with 0 after. A failed
            // ASSERT returns from append at once, skipping CIERRA for that alias.
            ASSERT_TRUE(store::LOCKR(1, 0, *alias));
            ASSERT_TRUE(store::LOCKR(1, -1, *alias));
            fill(i, t);
            ASSERT_TRUE(store::LOCKR(0, -1, *alias));
        }
        store::CIERRA(*alias);
    }
    static void set(store::Table &t, const char *field, const std::string &value)
    {
        // ASSERT inside a helper only returns from the helper; the calling test keeps running but
        // is already marked failed.
        ASSERT_TRUE(t.setString(t.fieldIndex(field), value));
    }
    static void set(store::Table &t, const char *field, double value)
    {
        ASSERT_TRUE(t.setNumber(t.fieldIndex(field), value));
    }
    static void set(store::Table &t, const char *field, const core::Date &value)
    {
        ASSERT_TRUE(t.setDate(t.fieldIndex(field), value));
    }

    // A ratings row; `ppar` 0 leaves the weight blank.
    void rating(const std::string &njug, const core::Date &date, double rati, int ppar = 0)
    {
        append("Ratings", 1, [&](int, store::Table &t) {
            set(t, "NJUG", njug);
            set(t, "FECH", date);
            set(t, "RATI", rati);
            // With ppar 0, PPAR is never written, so the field stays as the blank record has it.
            if (ppar != 0)
                set(t, "PPAR", double(ppar));
        });
    }
    // A game: winners first.
    void game(const core::Date &date, const std::array<std::string, 4> &seats, int points)
    {
        append("Juegos", 1, [&](int, store::Table &t) {
            set(t, "FECH", date);
            // seats go to JUG1 to JUG4 in order, so seats[0] and seats[1] are the winners; the
            // points go into JSDT.
            for (int i = 0; i < 4; ++i)
                set(t, ("JUG" + std::to_string(i + 1)).c_str(), seats[std::size_t(i)]);
            set(t, "JSDT", double(points));
        });
    }
    // A player of the players list.
    void player(const std::string &initials,
                const std::string &name,
                double rati,
                const core::Date &fuls = {})
    {
        append("Jugador", 1, [&](int, store::Table &t) {
            set(t, "INIC", initials);
            set(t, "NOMB", name);
            set(t, "STAT", "|");
            set(t, "RATI", rati);
            // An empty date leaves FULS unwritten.
            if (!fuls.isEmpty())
                set(t, "FULS", fuls);
        });
    }

    // A row of the player selection, marked.
    static meeting::SelectionRow chosen(const std::string &initials, double rating)
    {
        // Only marked, initials and rating are set; every other field keeps SelectionRow's
        // defaults.
        meeting::SelectionRow row;
        row.marked = true;
        row.initials = initials;
        row.rating = rating;
        return row;
    }

    // Owns the temporary folder the installation lives in, for the lifetime of the fixture.
    TempDir m_dir;
    ScriptedMessages m_messages;
};

} // namespace testsupport
