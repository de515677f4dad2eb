// The input is an expression typed in the diagnostics console: evaluated over a session with
// the club's Jugador and Juegos open (in memory, on a row the input picks), described as
// VAL2STRING does, and also compiled as an index key and as a FOR condition over Jugador and
// evaluated on its row. Nothing may crash, hang or change the tables.

#include "FuzzSupport.h"

#include "core/Session.h"
#include "store/TableAccess.h"
#include "store/engine/KeyExpression.h"
#include "utilities/Expression.h"

#include <cstdio>
#include <string>

using namespace store;
using namespace fuzzsupport;

namespace {

struct Club
{
    Club()
    {
        for (const char *name : {"Jugador.DBF", "Jugador.CDX", "Juegos.DBF", "Juegos.CDX"})
            put(fs, std::string("/club/") + name, fixture(std::string("club1/") + name));
        setFileSystem(&fs);
        core::Session &session = core::Session::instance();
        session.start("/club/", core::Date::fromYmd(2010, 11, 29), std::nullopt);
        session.EMPRESA = {"Club de Domin\xC3\xB3", "", "", "", ""};
        juegos = ABREARCHIVO("Juegos").value();
        jugador = ABREARCHIVO("Jugador").value();
        session.aliases = {{"JUEGOS", juegos}, {"JUGADOR", jugador}};
        before = snapshot();
    }

    // Every file's bytes: the expression must not change any of them.
    std::string snapshot()
    {
        std::string all;
        for (const char *name : {"Jugador.DBF", "Jugador.CDX", "Juegos.DBF", "Juegos.CDX"}) {
            auto file = fs.open(std::string("/club/") + name, FileSystem::OpenMode::ReadOnly);
            if (!file)
                __builtin_trap();
            const auto size = (*file)->size();
            std::string bytes(size ? *size : 0, '\0');
            std::size_t got = 0;
            if (!(*file)->read(0, bytes.data(), bytes.size(), &got))
                __builtin_trap();
            all += bytes;
        }
        return all;
    }

    MemoryFileSystem fs;
    std::string juegos, jugador, before;
};

Club &club()
{
    static Club instance;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Club &c = club();
    const std::string text(reinterpret_cast<const char *>(data), size);

    // The row and the current area follow the input, so fields read different values.
    Table *jugador = area(c.jugador);
    jugador->goTo(1 + static_cast<std::uint32_t>(size % 18)); // past the end now and then
    select(size % 3 == 0 ? c.juegos : c.jugador);

    utilities::VAL2STRING(text);
    const utilities::Evaluation e = utilities::evaluate(text);
    if (e.outcome == utilities::Evaluation::Outcome::Value)
        utilities::describe(e.value);

    const auto &fields = jugador->fields();
    const auto record = jugador->rawRecord();
    if (auto key = KeyExpression::compile(text, fields)) {
        const std::string k = key->evaluateKey(record);
        if (int(k.size()) != key->keyLength())
            __builtin_trap();
    }
    if (auto condition = KeyExpression::compileCondition(text, fields))
        condition->evaluateCondition(record);

    // Expressions only read.
    if (jugador->lockedRecords().size() != 0 || c.snapshot() != c.before) {
        std::fprintf(stderr, "fuzz: an expression changed the tables\n");
        __builtin_trap();
    }
    return 0;
}
