#pragma once

// A club to open windows on: a blank installation made the session's, with stakes, four
// players, a concept and one game of `day` stored through the capture.

#include "core/Session.h"
#include "meeting/Capture.h"
#include "meeting/Catalogs.h"
#include "meeting/Stakes.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/TempDir.h"

#include <QTest>

namespace testsupport {

inline void makeSmallClub(const TempDir &dir, const core::Date &day)
{
    QVERIFY(store::createBlankInstallation(dir.path().string(), {}));
    core::Session::instance().start(dir.path().string(), day, std::nullopt);
    QVERIFY(meeting::saveStakes(meeting::Stakes{{10, 20, 30}, {15, 25, 45}}));
    const char *initials[] = {"ANA", "BETO", "CARL", "DORA"};
    auto players = store::ABREARCHIVO("Jugador");
    QVERIFY(players);
    for (const char *inic : initials)
        QVERIFY(meeting::appendPlayer(*players, inic, std::string("Jugador ") + inic, ""));
    store::CIERRA(*players);
    auto concepts = store::ABREARCHIVO("Concepto");
    QVERIFY(concepts);
    QVERIFY(meeting::appendConcept(*concepts, "REF", "Refrescos"));
    store::CIERRA(*concepts);
    auto capture = meeting::Capture::open(day);
    QVERIFY(capture);
    for (int i = 0; i < 4; ++i)
        (*capture)->CAPJUEDNJ(i + 1, initials[i]);
    auto stored = (*capture)->CAPJUEVGR();
    QVERIFY(stored && *stored);
}

// A small club in its own temporary folder for one test function; the tables are closed and
// the folder removed when it goes.
struct SmallClubFolder
{
    explicit SmallClubFolder(const core::Date &day) { makeSmallClub(dir, day); }
    ~SmallClubFolder() { store::CIERRA(); }
    SmallClubFolder(const SmallClubFolder &) = delete;
    SmallClubFolder &operator=(const SmallClubFolder &) = delete;

    TempDir dir;
};

} // namespace testsupport
