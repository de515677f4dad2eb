/*
 * Counts, cuts and pads UTF-8 text by characters, where a character is a lead byte plus the
 * continuation bytes after it. It also upper-cases the Latin letters the tables can hold by
 * rewriting their bytes in place.
 */
#include "core/Text.h"

namespace core {

namespace {

bool continuation(char c)
{
    // Continuation bytes have the bit pattern 10xxxxxx, which lead and ASCII bytes never have.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The byte where character number `count` starts, or the size when the text is shorter.
std::size_t byteOfCharacter(std::string_view utf8, std::size_t count)
{
    std::size_t at = 0;
    // Each pass steps over one lead byte and its continuation bytes. For "añb" and count 2 it ends
    // at byte 3, where "b" starts.
    for (; at < utf8.size() && count > 0; --count) {
        ++at;
        while (at < utf8.size() && continuation(utf8[at]))
            ++at;
    }
    return at;
}

} // namespace

std::size_t textWidth(std::string_view utf8)
{
    std::size_t width = 0;
    for (std::size_t at = 0; at < utf8.size(); ++at)
        width += (at == 0 || !continuation(utf8[at])) ? 1 : 0;
    return width;
}

std::string textLeft(std::string_view utf8, std::size_t width)
{
    return std::string(utf8.substr(0, byteOfCharacter(utf8, width)));
}

std::string textMid(std::string_view utf8, std::size_t from, std::size_t width)
{
    return textLeft(utf8.substr(byteOfCharacter(utf8, from)), width);
}

std::string textPadded(std::string_view utf8, std::size_t width, char fill)
{
    std::string out = textLeft(utf8, width);
    // Pads only what textLeft left short, so "ab" padded to 4 gets two fills.
    out.append(width - textWidth(out), fill);
    return out;
}

std::string upperText(std::string_view utf8)
{
    std::string out(utf8);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'a' && c <= 'z') {
            out[i] = char(c - 'a' + 'A');
            continue;
        }
        if (i + 1 >= out.size())
            break;
        const auto next = static_cast<unsigned char>(out[i + 1]);
        // A lower-case Latin-1 letter is C3 followed by A0..BE, and its capital sits 0x20 lower in
        // the second byte, so ñ (C3 B1) becomes Ñ (C3 91).
        if (c == 0xC3 && next >= 0xA0 && next <= 0xBE && next != 0xB7) {
            out[i + 1] = char(next - 0x20); // à..þ -> À..Þ, ÷ left alone
        } else if (c == 0xC3 && next == 0xBF) {
            out[i] = char(0xC5); // ÿ -> Ÿ
            out[i + 1] = char(0xB8);
        } else if (c == 0xC5 && (next == 0xA1 || next == 0x93 || next == 0xBE)) {
            out[i + 1] = char(next - 1); // š, œ, ž -> Š, Œ, Ž
        }
    }
    return out;
}

} // namespace core
