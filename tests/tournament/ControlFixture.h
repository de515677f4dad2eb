#pragma once

// An open tournament of the club of TournamentFixture, entered through its control, and its
// results captured as the control window's fields capture them.

#include "TournamentFixture.h"
#include "meeting/Catalogs.h"
#include "tournament/Control.h"

#include <tuple>

namespace testsupport {

inline const std::string kAbnormal
    = "La pareja ganadora debe tener mas de 100 tantos para dar por terminado el juego a menos "
      "que sea debido a que el tiempo se agoto.\r\nEstas seguro de dar por terminado este "
      "juego? (Para mayor informacion oprime la tecla [F1])";

class ControlFixture : public TournamentFixture
{
protected:
    // Defines and generates tournament 1 on kToday with `players`, `fee` and, when given,
    // the auction data of each row (buyer, price, percent); then enters it.
    std::unique_ptr<tournament::Control>
    start(const std::vector<std::string> &players,
          int fee = 0,
          const std::vector<std::tuple<std::string, int, int>> &auction = {})
    {
        {
            auto def = openDefinition();
            if (!def)
                return nullptr;
            registerAll(*def, players);
            def->fees().fee = fee;
            for (std::size_t row = 0; row < auction.size(); ++row) {
                const auto &[buyer, price, percent] = auction[row];
                def->setAuction(int(row), buyer, price, percent);
            }
            const core::Status generated = def->TORL_GJ(1, 11);
            EXPECT_TRUE(generated) << generated.toString();
        }
        return enter();
    }

    // The concept "REF" ("Refrescos") in the catalog, for the club rows of the date.
    static void addConcept()
    {
        auto concepts = store::ABREARCHIVO("Concepto");
        ASSERT_TRUE(concepts);
        ASSERT_TRUE(meeting::appendConcept(*concepts, "REF", "Refrescos"));
        store::CIERRA(*concepts);
    }

    static std::unique_ptr<tournament::Control> enter()
    {
        auto control = tournament::Control::open("0001");
        EXPECT_TRUE(control) << control.status().toString();
        return control ? std::move(*control) : nullptr;
    }

    // Captures a result as the window's fields do: select, winners' tantos (an abnormal end
    // confirmed when asked), losers' tantos, Justina, "Aceptar".
    void result(tournament::Control &c, int game, int winners, int losers, bool justina = false)
    {
        ASSERT_TRUE(*c.TLS_CJ(1, game));
        c.entry().TANPGA = winners;
        if (winners < 101)
            m_messages.expect("NY", kAbnormal, true);
        ASSERT_TRUE(*c.TLS_CJ(3));
        c.entry().TANPPE = losers;
        ASSERT_TRUE(*c.TLS_CJ(4));
        c.entry().JUEJUS = justina;
        auto saved = c.TLS_CJ(7);
        ASSERT_TRUE(saved) << saved.status().toString();
        ASSERT_TRUE(*saved);
    }
};

} // namespace testsupport
