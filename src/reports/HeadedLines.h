#pragma once

#include "core/Date.h"
#include "reports/Page.h"

#include <QFont>
#include <QString>

#include <string>

namespace reports {

// The pages of a report written line by line under the program's heading: the club's name
// centred in bold 13 points, today in brackets at the left, "Pag.: n" at the right edge, and
// the title 1.5 lines lower. A line is the height of bold 12 points; the margins are 0.5 cm at
// the top and 0.7 cm at the left. The first line starts the first page.
class HeadedLines
{
public:
    HeadedLines(Page &page, std::string club, const core::Date &today, QString title);

    // The lowest position a line may take: the page's height less two lines.
    double usable() const { return m_page.height() - 2 * m_line; }
    // The top of the current line.
    double y() const { return m_y; }
    double line() const { return m_line; }
    double left() const { return m_left; }
    void down(double by) { m_y += by; }
    // Makes the next line start a new page.
    void forcePageChange() { m_y = usable(); }
    // Moves one line down; when that reaches the usable height, ends the page (after the first),
    // starts the next with its heading and puts the line 2.5 lines below the title.
    void next();

private:
    void heading();

    Page &m_page;
    std::string m_club;
    core::Date m_today;
    QString m_title;
    QFont m_regular, m_title13;
    double m_line;
    double m_top, m_left;
    double m_y = 0;
    bool m_started = false;
};

} // namespace reports
