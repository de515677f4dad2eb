#pragma once

#include "tournament/GameTimer.h"
#include "tournament/Scoreboard.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainter;
class QScreen;

namespace tournament {

// A column of the display's lists: its heading, its share of the list's width, its alignment,
// and whether its texts bound the list's type size (a long name is rather drawn a little
// smaller, or cut, than every row small).
struct ScoreboardColumn
{
    const char *heading;
    double share;
    int align;
    bool bounds = true;
};

// The tournament display in large type, for a second screen or a projector: the club and the
// tournament across the top; the standings on the left (the first three places marked in
// yellow as in the control window, the differences and the balance green or red by sign);
// on the right the game timer in the control window's digits and colours, the games in play
// at each table and the next games. A list longer than the screen shows page by page, turning
// by itself. It only reads (Scoreboard): it looks every second, and reads the tables only when
// a copy changed the tournament. Escape or a click closes it.
class ScoreboardWindow : public QWidget
{
public:
    explicit ScoreboardWindow(QWidget *parent = nullptr);

    // Full screen on `screen`; as a normal window when there is only one screen or none is
    // given.
    void showOn(QScreen *screen);
    // Seconds between two pages of a list longer than the screen (8 unless set).
    void setPageSeconds(int seconds);
    const Scoreboard &board() const { return m_board; }

    // What the last paint drew, for the tests: each text (or timer picture, by its name) with
    // the part of the screen it belongs to, its box and its colours (background: what was
    // filled behind it, invalid when nothing).
    struct Drawn
    {
        QString area;
        QString text;
        QRect box;
        QColor colour;
        QColor background;
    };
    const std::vector<Drawn> &drawn() const { return m_drawn; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void look();
    void paintHeader(QPainter &p, const QRect &box);
    void paintStandings(QPainter &p, const QRect &box);
    void paintTimer(QPainter &p, const QRect &box);
    struct ListCell
    {
        QString text;
        QColor colour;
        QColor background;
    };
    void paintList(QPainter &p,
                   const QRect &box,
                   const QString &area,
                   const QString &title,
                   const std::vector<ScoreboardColumn> &columns,
                   const std::vector<std::vector<ListCell>> &rows,
                   int rowHeight,
                   bool paged);
    void paintGames(QPainter &p,
                    const QRect &box,
                    const QString &area,
                    const QString &title,
                    const std::vector<TournamentGame> &games,
                    bool paged);
    void paintNothingOpen(QPainter &p, const QRect &box);
    // One page of `count` rows when `fit` rows fit: the first row shown, and the title's
    // page mark ("1/3", empty when all fit).
    int pageStart(int count, int fit, QString &mark) const;
    void text(QPainter &p,
              const QString &area,
              const QRect &box,
              const QString &text,
              int flags,
              const QColor &colour,
              const QColor &background = {});

    Scoreboard m_board;
    TimerNames m_timer;
    QTimer m_look;
    QTimer m_pages;
    int m_turns = 0; // pages turned since the window opened
    int m_rowHeight = 0;
    std::vector<Drawn> m_drawn;
};

// The countdown this copy's game timer runs (`TIS`, `TFS` of the session), dated today, as it
// is shared with the copies that show the tournament; none when no countdown runs.
SharedTimer sessionCountdown();

// ---- the module's entries ----------------------------------------------------------------

// The menu entry and the control window's button: asks on which screen (when there is more
// than one) and starts the display in a copy of its own (the program with "--display=N", N
// the screen's number in Qt's list, in the installation folder), so that neither ever waits
// on the other's windows.
void openScoreboard();
// How openScoreboard() starts that copy, given its arguments: false when it could not start.
// Tests put their own here.
std::function<bool(const QStringList &arguments)> &scoreboardLauncher();

// `zarvendo --display[=SCREEN]`: the display in this copy, on the screen of that number
// (1, 2, ...) or name in Qt's list, or on the one the organiser chooses when there are several
// and none fits; returns when it is closed.
void runScoreboard(const std::string &screen);

// The screen chooser ("Pantalla del torneo"): the screen chosen, nullptr when there is only
// one screen, nullopt when the organiser cancelled.
std::optional<QScreen *> chooseScoreboardScreen();

} // namespace tournament
