#pragma once

// A blank installation with twelve rated players and the stakes 10/15, 20/25, 30/45 for the
// tournament tests, the messages scripted and every question's caption, help and offered
// value noted.

#include "TournamentData.h"
#include "core/Session.h"
#include "meeting/Stakes.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "tournament/Definition.h"
#include "tournament/Torneol.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace testsupport {

// Scripted messages that also note what each message showed besides its text. A run of
// questions that never ends (a refusal answered again and again) stops the test.
class RecordingMessages : public ScriptedMessages
{
public:
    struct Shown
    {
        std::string kind, text, caption, help, mask;
        core::PromptValue offered;
    };
    std::vector<Shown> shown;

    bool qormsg(const std::string &kind,
                const std::string &text,
                const std::string &caption,
                const std::string &help) override
    {
        note({kind, text, caption, help, {}, {}});
        return ScriptedMessages::qormsg(kind, text, caption, help);
    }
    void error(const std::string &text, const std::string &help) override
    {
        note({"ERROR", text, {}, help, {}, {}});
        ScriptedMessages::error(text, help);
    }
    void errsis(const std::string &text, const std::string &help) override
    {
        note({"ERRSIS", text, {}, help, {}, {}});
        ScriptedMessages::errsis(text, help);
    }
    core::PromptValue pregunta(const std::string &question,
                               const core::PromptValue &value,
                               const std::string &mask,
                               const std::string &caption,
                               const std::string &help) override
    {
        note({"PREGUNTA", question, caption, help, mask, value});
        return ScriptedMessages::pregunta(question, value, mask, caption, help);
    }
    // The numbers offered by the questions, in order.
    std::vector<double> offeredNumbers() const
    {
        std::vector<double> out;
        for (const Shown &s : shown)
            if (const double *d = std::get_if<double>(&s.offered); d && s.kind == "PREGUNTA")
                out.push_back(*d);
        return out;
    }

private:
    void note(Shown s)
    {
        shown.push_back(std::move(s));
        if (shown.size() > 400)
            throw std::runtime_error("the questions go on for ever");
    }
};

inline const core::Date kToday = core::Date::fromYmd(2024, 3, 15);

class TournamentFixture : public testing::Test
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(makeClub(m_dir)); }
    void TearDown() override
    {
        store::setFileSystem(nullptr);
        store::CIERRA();
    }

    static void makeClub(const TempDir &dir)
    {
        ASSERT_TRUE(startClub(dir.path(), kToday));
        for (const Player &p : kPlayers)
            ASSERT_TRUE(addPlayer(
                p.initials, p.name, p.rating, std::string(p.initials) == "PEPE" ? "5" : "|"));
    }

    std::unique_ptr<tournament::Definition> openDefinition()
    {
        auto def = tournament::Definition::open(kToday);
        EXPECT_TRUE(def) << def.status().toString();
        return def ? std::move(*def) : nullptr;
    }

    // The catalog position of `initials`, -1 when missing.
    static int choiceOf(const tournament::Definition &def, const std::string &initials)
    {
        for (std::size_t i = 0; i < def.CATJUG().size(); ++i)
            if (def.CATJUG()[i].initials.rfind(initials, 0) == 0)
                return int(i);
        return -1;
    }

    // Registers `initials` in rows 0.. as the edit dialog does: validation, then accept.
    static void registerAll(tournament::Definition &def, const std::vector<std::string> &initials)
    {
        def.startRegistration(int(initials.size()));
        for (std::size_t row = 0; row < initials.size(); ++row) {
            const int choice = choiceOf(def, initials[row]);
            ASSERT_GE(choice, 0) << initials[row];
            double performance = 0;
            ASSERT_TRUE(def.TORL_CPV(choice, int(row), performance));
            def.choose(int(row), choice, performance);
        }
    }

    static std::vector<std::string> firstPlayers(int count)
    {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i)
            out.push_back(kPlayers[i].initials);
        return out;
    }

    TempDir m_dir;
    RecordingMessages m_messages;
};

} // namespace testsupport
