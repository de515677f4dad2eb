#pragma once

#include "core/Date.h"
#include "core/Status.h"
#include "meeting/Selection.h"
#include "reports/Report.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <string>
#include <vector>

namespace reports {

// One partner of a chosen player, inside the player's rating window.
struct PartnerEntry
{
    std::string partner; // initials with blanks, four characters
    int played = 0;      // JJ
    int won = 0;         // JG
    double share = 0;    // PtsDes: his part of the player's distance from 500
};

// One chosen player's block of the summary.
struct PlayerSummary
{
    std::string initials; // through PD_4INI
    std::string name;
    double rating = 0;
    // Games and wins inside the window (the partners' JJ and JG added up), and every game of
    // his in the games table.
    int played = 0;
    int won = 0;
    int allGames = 0;
    // The date of the window's first ratings row; empty when he has no ratings row.
    core::Date since;
    // The partners he played with inside the window, PtsDes highest first.
    std::vector<PartnerEntry> entries;
    // His ratings (RATI) from the window's first row on, oldest first.
    std::vector<double> ratings;
};

// `REPXJUG`("RXJ")'s summary: the club and today for the heading, and the chosen players by
// rating, highest first.
struct Summary
{
    std::string club;
    core::Date today;
    std::vector<PlayerSummary> players;
};

// Gathers the summary of the chosen players: each one's window runs from his newest game back
// to, and including, the newest meeting whose ratings row has weight 1 (all his games when
// there is none); his games with each partner inside it, their points weighted by the
// meeting's weight, shared out over his distance from 500. The heading's club and date are
// the session's. Opens and closes `Juegos` and `Ratings`; writes nothing.
core::Result<Summary> playerSummary(std::vector<meeting::SelectionRow> players);

// The text of an entry: initials, games, % won, PtsDes (4 + 7 + 4 + 7 characters).
QString entryText(const PartnerEntry &entry);

inline const QColor kBandColour(210, 210, 210);
inline const QColor kHeadingBlue(50, 50, 255);
inline const QColor kBarGreen(52, 216, 101);
inline const QColor kBarDarkGreen(23, 125, 54);
inline const QColor kBarRed(255, 47, 47);
inline const QColor kBarDarkRed(150, 0, 0);

// The page of the summary: portrait, the club's heading and the page number on every page,
// one block per chosen player who has partners inside his window: the boxes, the figures, the
// grey band with its headings, the entries three to a line, the bar chart of PtsDes and the
// rating line.
class SummaryPage : public Report
{
public:
    explicit SummaryPage(Summary summary);

    PageSetup setup() const override;
    void paint(Canvas &canvas) const override;

    const Summary &summary() const { return m_summary; }

    static const QString kTitle;
    // The column headings over the entries, three times.
    static const QString kHeadings;

private:
    Summary m_summary;
};

} // namespace reports
