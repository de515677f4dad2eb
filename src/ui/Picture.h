#pragma once

#include <QString>

#include <optional>

namespace ui {

// The picture language of edit fields and browse cells.
//   Numbers: "#" and "9" are digit positions (the sign takes one), "," a thousands separator
//   shown only between digits, "." the decimal point: "##,###", "#,###.##", "999".
//   Text: "X" any character, "!" any character upper-cased, "9" and "#" digits, "A"
//   letters; any other character stands for itself.
//   A leading "@!" (optionally followed by a blank and a template) upper-cases the whole text.
class Picture
{
public:
    Picture() = default;
    explicit Picture(const QString &picture);

    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    bool upperAll() const { return m_upperAll; }
    // The template without the "@" functions.
    const QString &pattern() const { return m_pattern; }
    // Only digit positions, separators and the decimal point.
    bool isNumeric() const;

    // ---- numbers ----------------------------------------------------------------------
    int integerPositions() const { return m_integer; }
    int decimals() const { return m_decimals; }
    bool hasThousands() const { return m_pattern.contains(','); }
    // Right-aligned in the template's width, rounded half away from zero; asterisks when
    // the value does not fit. Without a template: the plain number.
    QString formatNumber(double value) const;
    // The number as edited while its field has the focus: no separators, no padding.
    QString editNumber(double value) const;
    // Whether `text` (no separators) can stand in the field: sign, digits and point within
    // the template's positions.
    bool acceptsNumberText(const QString &text) const;
    // Characters of a number that fills every position (sign or digits, point, decimals).
    int numberEditLength() const;
    // Separators and blanks ignored; empty text is 0; nullopt when it is no number.
    static std::optional<double> parseNumber(const QString &text);

    // ---- text -------------------------------------------------------------------------
    // The template's length, which fixes the field's length; 0 when there is no template.
    int textLength() const { return int(m_pattern.size()); }
    // Whether `c` may be typed at `pos`, and what it becomes there.
    bool acceptsChar(int pos, QChar c) const;
    QChar transformChar(int pos, QChar c) const;
    // Applies the upper-casing rules to a whole text.
    QString transformText(const QString &text) const;

private:
    QString m_text;
    QString m_pattern;
    bool m_upperAll = false;
    int m_integer = 0;
    int m_decimals = 0;
};

} // namespace ui
