/*
 * Writes report lines down pages and breaks the pages. The constructor sets the position past the
 * usable height, so the first next() draws the first heading without ending a page. Every later
 * overflow ends the current page before heading the next one. Callers call next() before each line
 * and draw at y().
 */
#include "reports/HeadedLines.h"

#include "reports/Report.h"

namespace reports {

HeadedLines::HeadedLines(Page &page, std::string club, const core::Date &today, QString title)
    : m_page(page)
    , m_club(std::move(club))
    , m_today(today)
    , m_title(std::move(title))
    , m_regular(reportFont(12))
    , m_title13(reportFont(13, true))
    , m_line(page.textHeight(reportFont(12, true)))
    , m_top(page.cmY(0.5))
    , m_left(page.cmX(0.7))
{
    // Beyond the usable height, so that the first line brings the first heading.
    m_y = usable() + m_line;
}

void HeadedLines::next()
{
    m_y += m_line;
    if (m_y < usable())
        return;
    if (m_started)
        m_page.nextPage();
    m_started = true;
    heading();
    // The first line lands four lines below the top margin: 1.5 down to the title, then 2.5 more.
    m_y = m_top + 1.5 * m_line + 2.5 * m_line;
}

void HeadedLines::heading()
{
    const double middle = m_page.width() / 2;
    m_page.text(
        middle, m_top, QString::fromStdString(m_club), m_title13, Qt::black, Page::Align::Centre);
    m_page.text(m_left, m_top, QString::fromStdString(bracketedDate(m_today)), m_regular);
    m_page.text(m_page.width(),
                m_top,
                "Pag.: " + QString::number(m_page.number()),
                m_regular,
                Qt::black,
                Page::Align::Right);
    m_page.text(middle, m_top + 1.5 * m_line, m_title, m_title13, Qt::black, Page::Align::Centre);
}

} // namespace reports
