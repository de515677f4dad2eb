#pragma once

class QKeyEvent;

namespace utilities {

// The code of a key pressed (utilities/Keys.h); -1 for any other key the desk tools refuse;
// 0 for a key that is none of their business: a modifier alone, Escape, Tab, the function
// keys, or any key held with Control, Alt or Meta.
// Keys are told by what they type: "*" and "/" count as the operators wherever they are
// typed, the keypad keeps its own codes.
int keyCode(const QKeyEvent *event);

// Keys that move a list's cursor.
bool isNavigationKey(const QKeyEvent *event);

// Keeps a desk tool from opening over itself (its hot key works inside its own window):
//     static bool open = false;
//     const OpenOnce once(open);
//     if (!once.first())
//         return;
class OpenOnce
{
public:
    explicit OpenOnce(bool &open)
        : m_open(open)
        , m_first(!open)
    {
        m_open = true;
    }
    ~OpenOnce()
    {
        if (m_first)
            m_open = false;
    }
    OpenOnce(const OpenOnce &) = delete;
    OpenOnce &operator=(const OpenOnce &) = delete;

    // False when the tool was open already.
    bool first() const { return m_first; }

private:
    bool &m_open;
    bool m_first;
};

} // namespace utilities
