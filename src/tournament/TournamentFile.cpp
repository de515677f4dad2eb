/*
 * Reads and writes the "Torneo.INI" profile that marks a long tournament as open.
 * writeTournamentFile lays the tournament's number, date, stakes, per-game tantos, change counter
 * and running timer into sections of a ProfileFile, and readTournamentFile reads them back. The
 * local helpers turn a missing or malformed key into a Corruption status that names the key and
 * its section. tournamentIsOpen reports only whether the file exists, and readTournamentNumber
 * reads just the number for callers that need nothing more.
 */
#include "tournament/TournamentFile.h"

#include "core/Session.h"
#include "store/TableAccess.h"
#include "tournament/ProfileFile.h"

#include <algorithm>
#include <charconv>

namespace tournament {

namespace {

using core::Status;

constexpr char kTorneo[] = "TORNEO";
constexpr char kCuotas[] = "CUOTAS";
constexpr char kTantos[] = "TANTOSxJUEGO";
constexpr char kTimer[] = "CRONOMETRO";
constexpr char kChanges[] = "Cambios";

std::string gameKey(const char *prefix, int game)
{
    const std::string digits = std::to_string(game);
    // Game numbers are zero-padded to three digits: game 7 with "GanJgo" gives "GanJgo007"; a
    // number with more digits is written unpadded.
    return prefix + std::string(3 - std::min<std::size_t>(digits.size(), 3), '0') + digits;
}

Status missing(const std::string &path, const char *section, const std::string &key)
{
    return Status::corruption(
        path, 0, "falta la clave " + key + " de la seccion [" + section + "]");
}

// A whole number held by `key`: Corruption when it is missing or holds anything else.
core::Result<int> integerOf(const ProfileFile &profile,
                            const std::string &path,
                            const char *section,
                            const std::string &key)
{
    const auto text = profile.value(section, key);
    if (!text)
        return missing(path, section, key);
    int value = 0;
    const char *first = text->data(), *last = text->data() + text->size();
    // from_chars accepts a leading minus but not a plus, so the plus is skipped by hand: "+12"
    // reads 12 and "-3" reads -3, while " 12", "12a" or a lone "+" fail.
    if (first != last && *first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    // end != last rejects trailing text, so only a key holding nothing but the number passes.
    if (text->empty() || ec != std::errc() || end != last)
        return Status::corruption(path,
                                  0,
                                  "la clave " + key + " de la seccion [" + section + "] tiene \""
                                      + *text + "\", que no es un numero entero");
    return value;
}

// An optional whole number: `fallback` when the key is missing.
core::Result<int> optionalOf(const ProfileFile &profile,
                             const std::string &path,
                             const char *section,
                             const std::string &key,
                             int fallback)
{
    // Only a missing key falls back; a key that is present but not a number is still Corruption.
    if (!profile.value(section, key))
        return fallback;
    return integerOf(profile, path, section, key);
}

core::Result<std::string> numberOf(const ProfileFile &profile, const std::string &path)
{
    const auto number = profile.value(kTorneo, "Num");
    if (!number)
        return missing(path, kTorneo, "Num");
    const bool digits
        = number->size() == 4 && number->find_first_not_of("0123456789") == std::string::npos;
    if (!digits)
        return Status::corruption(path,
                                  0,
                                  "la clave Num de la seccion [TORNEO] tiene \"" + *number
                                      + "\", no cuatro digitos");
    return *number;
}

} // namespace

std::string tournamentFilePath()
{
    return store::findFile(core::Session::instance().DIRESTESIST, kTournamentFileName);
}

bool tournamentIsOpen()
{
    return store::fileSystem().exists(tournamentFilePath());
}

core::Status writeTournamentFile(const TournamentFile &file)
{
    ProfileFile profile;
    profile.set(kTorneo, "Num", file.number);
    profile.set(kTorneo, "Fec", file.date.display());
    for (int level = 1; level <= 3; ++level) {
        profile.set(kCuotas, "GA" + std::to_string(level), file.stakes.winner(level));
        profile.set(kCuotas, "PE" + std::to_string(level), file.stakes.loser(level));
    }
    for (std::size_t k = 0; k < file.tantos.size(); ++k) {
        profile.set(kTantos, gameKey("GanJgo", int(k) + 1), file.tantos[k].winners);
        profile.set(kTantos, gameKey("PerJgo", int(k) + 1), file.tantos[k].losers);
    }
    // Left out while unused, so that a tournament nobody changed reads as it was generated.
    if (file.changes != 0)
        profile.set(kTorneo, kChanges, file.changes);
    // The timer section is written only while the timer runs, and readTournamentFile fills the
    // timer only when its Dia key exists.
    if (file.timer.running()) {
        profile.set(kTimer, "Dia", file.timer.day.display());
        profile.set(kTimer, "TIS", file.timer.TIS);
        profile.set(kTimer, "TFS", file.timer.TFS);
    }
    return profile.write(tournamentFilePath());
}

core::Result<std::string> readTournamentNumber()
{
    const std::string path = tournamentFilePath();
    auto profile = ProfileFile::read(path);
    if (!profile)
        return profile.status();
    return numberOf(*profile, path);
}

core::Result<TournamentFile> readTournamentFile(int games)
{
    const std::string path = tournamentFilePath();
    auto profile = ProfileFile::read(path);
    if (!profile)
        return profile.status();
    TournamentFile file;
    auto number = numberOf(*profile, path);
    if (!number)
        return number.status();
    file.number = *number;
    // The year handed to fromDisplay is the session's FHOY year, or 2000 when FHOY is empty.
    const int year
        = core::Session::instance().FHOY.isEmpty() ? 2000 : core::Session::instance().FHOY.year();
    if (const auto date = profile->value(kTorneo, "Fec"))
        file.date = core::Date::fromDisplay(*date, year).value_or(core::Date());
    for (int level = 1; level <= 3; ++level) {
        auto winner = integerOf(*profile, path, kCuotas, "GA" + std::to_string(level));
        if (!winner)
            return winner.status();
        auto loser = integerOf(*profile, path, kCuotas, "PE" + std::to_string(level));
        if (!loser)
            return loser.status();
        file.stakes.winners[std::size_t(level - 1)] = *winner;
        file.stakes.losers[std::size_t(level - 1)] = *loser;
    }
    // Exactly `games` pairs of tantos are read in game order from 1; any missing pair fails the
    // whole read, and keys beyond `games` are ignored.
    for (int k = 1; k <= games; ++k) {
        auto won = integerOf(*profile, path, kTantos, gameKey("GanJgo", k));
        if (!won)
            return won.status();
        auto lost = integerOf(*profile, path, kTantos, gameKey("PerJgo", k));
        if (!lost)
            return lost.status();
        file.tantos.push_back({*won, *lost});
    }
    // The counter defaults to 0, matching writeTournamentFile's leaving the key out at 0.
    auto changes = optionalOf(*profile, path, kTorneo, kChanges, 0);
    if (!changes)
        return changes.status();
    file.changes = *changes;
    if (const auto day = profile->value(kTimer, "Dia")) {
        file.timer.day = core::Date::fromDisplay(*day, year).value_or(core::Date());
        // Once Dia exists, TIS and TFS are both required.
        for (auto [key, value] : {std::pair{"TIS", &file.timer.TIS}, {"TFS", &file.timer.TFS}}) {
            auto seconds = integerOf(*profile, path, kTimer, key);
            if (!seconds)
                return seconds.status();
            *value = *seconds;
        }
    }
    return file;
}

std::string tournamentFileProblem(const core::Status &status)
{
    std::string text = "El archivo \"";
    text += kTournamentFileName;
    text += "\" del torneo abierto ";
    // NotFound and Corruption get their own wording; any other status is shown whole through
    // toString.
    if (status.isNotFound())
        text += "no existe";
    else if (status.isCorruption())
        text += "esta dañado (" + status.message() + ")";
    else
        text += "no se puede leer (" + status.toString() + ")";
    return text;
}

} // namespace tournament
