/*
 * Gives each meeting test a blank installation in its own temporary folder, set as the session's
 * installation folder before the test runs, and closes the open tables afterwards. append writes a
 * row straight into a table without going through the meeting code. The set overloads fill that
 * row's fields by name and stop the test when a value is refused.
 */
#pragma once

// An installation of blank tables for the meeting tests, and rows written straight into them.

#include "core/Session.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

namespace testsupport {

class MeetingFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store::createBlankInstallation(m_dir.path().string(), {}));
        core::Session::instance().setInstallationFolder(m_dir.path().string());
    }
    void TearDown() override { store::CIERRA(); }

    // Appends a row to `table` and fills it; returns its row number.
    std::uint32_t append(const std::string &table, const std::function<void(store::Table &)> &fill)
    {
        auto alias = store::ABREARCHIVO(table);
        EXPECT_TRUE(alias);
        store::Table &t = *store::area(*alias);
        // fill runs after these two LOCKR calls and before LOCKR(0, -1). The row number is read
        // while the table is still open.
        EXPECT_TRUE(store::LOCKR(1, 0, *alias));
        EXPECT_TRUE(store::LOCKR(1, -1, *alias));
        fill(t);
        EXPECT_TRUE(store::LOCKR(0, -1, *alias));
        const std::uint32_t recno = t.recno();
        store::CIERRA(*alias);
        return recno;
    }
    static void set(store::Table &t, const char *field, const std::string &value)
    {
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

    TempDir m_dir;
    ScriptedMessages m_messages;
};

} // namespace testsupport
