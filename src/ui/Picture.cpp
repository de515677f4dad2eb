/*
 * Parses a picture string once, in the constructor: a leading "@" function block is stripped, a
 * "!" in it is noted, and the digit positions before and after the first point are counted. The
 * other methods answer per-character and per-number questions from those counts and the remaining
 * pattern. Formatting goes through core::formatNumber with the pattern. Editing, typing checks and
 * edit length use the counts.
 */
#include "ui/Picture.h"

#include "core/Helpers.h"

#include <cmath>

namespace ui {

namespace {

bool isDigitPosition(QChar c)
{
    return c == '#' || c == '9';
}

} // namespace

Picture::Picture(const QString &picture)
    : m_text(picture)
{
    QString pattern = picture;
    if (pattern.startsWith('@')) {
        const qsizetype blank = pattern.indexOf(' ');
        // The functions run from after the "@" up to the first blank. For "@! XXX" the blank is at
        // 2, so the functions are "!" and the pattern is "XXX". With no blank, the whole string is
        // functions and the pattern is empty.
        const QString functions = pattern.mid(1, blank < 0 ? -1 : blank - 1);
        m_upperAll = functions.contains('!');
        pattern = blank < 0 ? QString() : pattern.mid(blank + 1);
    }
    m_pattern = pattern;
    const qsizetype point = m_pattern.indexOf('.');
    // Example "#,###.##": the point is at 5, giving 4 integer and 2 decimal positions. Commas
    // count as neither.
    for (qsizetype i = 0; i < m_pattern.size(); ++i) {
        if (!isDigitPosition(m_pattern[i]))
            continue;
        if (point >= 0 && i > point)
            ++m_decimals;
        else
            ++m_integer;
    }
}

bool Picture::isNumeric() const
{
    if (m_pattern.isEmpty())
        return false;
    for (QChar c : m_pattern)
        if (!isDigitPosition(c) && c != ',' && c != '.')
            return false;
    return true;
}

QString Picture::formatNumber(double value) const
{
    return QString::fromStdString(core::formatNumber(value, m_pattern.toStdString()));
}

QString Picture::editNumber(double value) const
{
    // Dropping the commas turns "#,###.##" into "####.##". Trimming removes the right-alignment
    // padding.
    return Picture(m_pattern.isEmpty() ? QString() : QString(m_pattern).remove(','))
        .formatNumber(value)
        .trimmed();
}

bool Picture::acceptsNumberText(const QString &text) const
{
    // Without a template, any number is accepted, and so are the partial entries a user passes
    // through while typing a sign or point.
    if (m_pattern.isEmpty())
        return parseNumber(text).has_value() || text == "-" || text == "." || text == "-.";
    qsizetype i = 0;
    int intChars = 0;
    // The sign uses an integer position. With "999", "-12" fits, but "-123" has 4 and is refused.
    if (i < text.size() && text[i] == '-') {
        ++i;
        ++intChars;
    }
    while (i < text.size() && text[i].isDigit()) {
        ++i;
        ++intChars;
    }
    if (intChars > m_integer)
        return false;
    if (i == text.size())
        return true;
    // A point is only allowed when the template has decimal positions.
    if (text[i] != '.' || m_decimals == 0)
        return false;
    ++i;
    int decChars = 0;
    while (i < text.size() && text[i].isDigit()) {
        ++i;
        ++decChars;
    }
    return i == text.size() && decChars <= m_decimals;
}

int Picture::numberEditLength() const
{
    // Example "#,###.##": 4 + 1 + 2 = 7 characters.
    return m_integer + (m_decimals > 0 ? 1 + m_decimals : 0);
}

std::optional<double> Picture::parseNumber(const QString &text)
{
    QString plain = text;
    plain.remove(',').remove(' ');
    // These partial entries read as 0, so a field part-way through typing still yields a number.
    if (plain.isEmpty() || plain == "-" || plain == "." || plain == "-.")
        return 0.0;
    bool ok = false;
    const double value = plain.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

bool Picture::acceptsChar(int pos, QChar c) const
{
    if (pos < 0)
        return false;
    // Past the template's end, nothing may be typed, unless there is no template at all.
    if (pos >= m_pattern.size())
        return m_pattern.isEmpty();
    switch (m_pattern[pos].unicode()) {
    case 'X':
    case '!':
        return true;
    case '9':
        return c.isDigit();
    case '#':
        return c.isDigit() || c == ' ' || c == '-' || c == '+';
    case 'A':
        return c.isLetter();
    default:
        // A literal template character must be typed as itself.
        return c == m_pattern[pos];
    }
}

QChar Picture::transformChar(int pos, QChar c) const
{
    if (m_upperAll || (pos >= 0 && pos < m_pattern.size() && m_pattern[pos] == '!'))
        return c.toUpper();
    return c;
}

QString Picture::transformText(const QString &text) const
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = transformChar(int(i), out[i]);
    return out;
}

} // namespace ui
