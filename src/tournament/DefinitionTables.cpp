/*
 * Opens the four tables a tournament definition uses and resolves, once, the field positions the
 * rest of the code reads by index. open() opens each table by name and records its alias both in
 * the object and in the session's alias map under a fixed short name, then looks every field up. A
 * missing field fails the open. The destructor undoes both: it drops the session names and closes
 * each alias kept in m_opened. hasGames, history and lastNumber only read, but they change the
 * tables' order and current position.
 */
#include "tournament/DefinitionTables.h"

#include "core/Session.h"
#include "meeting/Text.h"
#include "store/TableAccess.h"

#include <cmath>
#include <map>

namespace tournament {

namespace {

using core::Status;

struct TableName
{
    const char *table;
    const char *sessionName;
};
// The order here must match aliasOf and tableOf in open(): entry i fills the i-th alias and the
// i-th table pointer.
constexpr TableName kTables[] = {
    {"Jugador", "JG"},
    {"Juegos", "JS"},
    {"TorParti", "TP"},
    {"TorneosR", "TR"},
};

// Fails with a corruption status that names the table's path and the missing field, so a table
// laid out differently is refused at open.
Status field(store::Table *t, const char *name, int &index)
{
    index = t->fieldIndex(name);
    if (index < 0)
        return Status::corruption(t->path(), 0, std::string("the table has no field ") + name);
    return Status::ok();
}

} // namespace

core::Result<std::unique_ptr<DefinitionTables>> DefinitionTables::open()
{
    std::unique_ptr<DefinitionTables> tb(new DefinitionTables);
    // Pointers to the members let one loop fill the alias and the table pointer for each entry of
    // kTables.
    std::string *aliasOf[] = {&tb->jg, &tb->js, &tb->tp, &tb->tr};
    store::Table **tableOf[] = {&tb->jugador, &tb->juegos, &tb->torParti, &tb->torneosR};
    auto &aliases = core::Session::instance().aliases;
    for (std::size_t i = 0; i < std::size(kTables); ++i) {
        auto alias = store::ABREARCHIVO(kTables[i].table);
        if (!alias)
            return alias.status();
        // The alias is recorded as soon as its open succeeds, so if a later table fails,
        // destroying tb still closes it.
        tb->m_opened.push_back(*alias);
        aliases[kTables[i].sessionName] = *alias;
        *aliasOf[i] = *alias;
        *tableOf[i] = store::area(*alias);
    }
    // Runs only after all four tables are open, since it looks fields up in each of them.
    STORE_RETURN_IF_ERROR(tb->lookUpFields());
    return tb;
}

DefinitionTables::~DefinitionTables()
{
    auto &aliases = core::Session::instance().aliases;
    // All four session names are erased, including those of tables whose open failed.
    for (const TableName &name : kTables)
        aliases.erase(name.sessionName);
    for (const std::string &alias : m_opened)
        store::CIERRA(alias);
}

Status DefinitionTables::lookUpFields()
{
    STORE_RETURN_IF_ERROR(field(jugador, "INIC", jInic));
    STORE_RETURN_IF_ERROR(field(jugador, "NOMB", jNomb));
    STORE_RETURN_IF_ERROR(field(jugador, "RATI", jRati));
    STORE_RETURN_IF_ERROR(field(juegos, "FECH", gFech));
    STORE_RETURN_IF_ERROR(field(juegos, "JSDT", gJsdt));
    STORE_RETURN_IF_ERROR(field(juegos, "JUST", gJust));
    STORE_RETURN_IF_ERROR(field(juegos, "IMGA", gImga));
    STORE_RETURN_IF_ERROR(field(juegos, "IMPE", gImpe));
    // The four player columns of Juegos go into gJug[0..3] in this order.
    const char *jug[] = {"JUG1", "JUG2", "JUG3", "JUG4"};
    for (int i = 0; i < 4; ++i)
        STORE_RETURN_IF_ERROR(field(juegos, jug[i], gJug[i]));
    STORE_RETURN_IF_ERROR(field(torParti, "TORN", pTorn));
    STORE_RETURN_IF_ERROR(field(torParti, "NJUG", pNjug));
    STORE_RETURN_IF_ERROR(field(torParti, "RATI", pRati));
    STORE_RETURN_IF_ERROR(field(torParti, "ISUB", pIsub));
    STORE_RETURN_IF_ERROR(field(torParti, "COMP", pComp));
    STORE_RETURN_IF_ERROR(field(torParti, "PADC", pPadc));
    STORE_RETURN_IF_ERROR(field(torParti, "LUGT", pLugt));
    STORE_RETURN_IF_ERROR(field(torParti, "DTAN", pDtan));
    STORE_RETURN_IF_ERROR(field(torneosR, "TORN", rTorn));
    STORE_RETURN_IF_ERROR(field(torneosR, "FECH", rFech));
    STORE_RETURN_IF_ERROR(field(torneosR, "TIPO", rTipo));
    STORE_RETURN_IF_ERROR(field(torneosR, "INSC", rInsc));
    STORE_RETURN_IF_ERROR(field(torneosR, "PRE1", rPre1));
    STORE_RETURN_IF_ERROR(field(torneosR, "PRE2", rPre2));
    STORE_RETURN_IF_ERROR(field(torneosR, "PRE3", rPre3));
    STORE_RETURN_IF_ERROR(field(torneosR, "IMPU", rImpu));
    // The status of the last lookup is the result itself.
    return field(torneosR, "NPAR", rNpar);
}

core::Result<bool> DefinitionTables::hasGames(const core::Date &date)
{
    // Switches Juegos to the FECH order and seeks the date's dtos() text; a seek error is passed
    // on, otherwise the found flag is returned.
    STORE_RETURN_IF_ERROR(juegos->setOrder("FECH"));
    auto found = juegos->seek(date.dtos());
    if (!found)
        return found.status();
    return *found;
}

core::Result<std::vector<TournamentPlace>> DefinitionTables::history(const std::string &initials)
{
    // The wanted initials and each row's NJUG are both trimmed before they are compared.
    const std::string wanted = meeting::trimmed(initials);
    // emplace keeps the first row of each tournament, so a repeated row for the same tournament
    // and player keeps the earlier LUGT.
    std::map<int, int> places; // TORN -> LUGT of his first row
    STORE_RETURN_IF_ERROR(torParti->setOrder(""));
    Status st = torParti->goTop();
    while (st && !torParti->eof()) {
        if (torParti->getTrimmed(pNjug) == wanted)
            places.emplace(int(std::lround(torParti->getNumber(pTorn))),
                           int(std::lround(torParti->getNumber(pLugt))));
        st = torParti->skip(1);
    }
    // A skip that failed ended the scan above and is returned here as the error.
    STORE_RETURN_IF_ERROR(st);

    std::vector<TournamentPlace> out;
    STORE_RETURN_IF_ERROR(torneosR->setOrder(""));
    st = torneosR->goTop();
    // Every TorneosR row yields an entry, with place 0 where the player has no row: tournaments 1,
    // 2 and 3 with his row only in 2 give places 0, p and 0.
    while (st && !torneosR->eof()) {
        TournamentPlace t;
        t.number = int(std::lround(torneosR->getNumber(rTorn)));
        t.participants = int(std::lround(torneosR->getNumber(rNpar)));
        if (const auto it = places.find(t.number); it != places.end())
            t.place = it->second;
        out.push_back(t);
        st = torneosR->skip(1);
    }
    STORE_RETURN_IF_ERROR(st);
    return out;
}

core::Result<int> DefinitionTables::lastNumber()
{
    STORE_RETURN_IF_ERROR(torneosR->setOrder(""));
    STORE_RETURN_IF_ERROR(torneosR->goBottom());
    // An empty table gives 0, so the next tournament would be number 1.
    return torneosR->eof() ? 0 : int(std::lround(torneosR->getNumber(rTorn)));
}

} // namespace tournament
