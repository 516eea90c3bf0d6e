#pragma once
// What the frame asks of the keyboard, the mouse and the window, and the one
// table of what each key means. Backends report the character a key types;
// the table alone decides what it does.

#include <optional>
#include <utility>
#include <string_view>

namespace neurotank {

struct point {
    int x = 0;
    int y = 0;
};

// Keys that the window program answers besides Space, which the frame reads.
enum class key { save, faster, slower, chart, lineage, video, brain, help, count };

// The keys: the characters that press each (the first is its own; keypad
// plus and minus type '+' and '-'), its name in the usage text, and what it
// does there. Space is the frame's own and has no `key`.
struct keybinding {
    std::string_view characters;
    std::optional<key> action;  // none: Space
    std::string_view label;
    std::string_view does;
};
inline constexpr keybinding keytable[] = {
    {" ", std::nullopt, "Space", "drawing off (evolution runs flat out) and on again"},
    {"+=", key::faster, "+ (or =)", "twice as many steps per shown frame, up to 1024"},
    {"-", key::slower, "-", "half as many, down to 1 (every step shown, 60 a second)"},
    {"gG", key::chart, "g", "the evolution chart: generation lengths, latest on the right"},
    {"lL", key::lineage, "l", "colour each fish by its founder (the first fish its line goes back to)"},
    {"bB", key::brain, "b", "the brain view of the clicked fish: neurons named, weights drawn (again to hide)"},
    {"hH?", key::help, "h (or ?)", "these keys over the tank (again to hide)"},
    {"sS", key::save, "s", "save the tank (to the --save file, or to a new file here)"},
    {"vV", key::video, "v", "record what is shown to a film here (again to stop; the window: ffmpeg, .mp4)"},
};

// The binding of the key that types `c`, if any.
constexpr const keybinding* keyfor(char32_t c)
{
    for (const keybinding& b : keytable)
        for (char k : b.characters)
            if (static_cast<char32_t>(static_cast<unsigned char>(k)) == c) return &b;
    return nullptr;
}

// The character that presses a key (or Space, for none), for those that
// press keys themselves: the window tests.
constexpr char characterof(std::optional<key> action)
{
    for (const keybinding& b : keytable)
        if (b.action == action) return b.characters[0];
    return '\0';
}

// Presses counted until asked for, as the backends keep them.
struct keycounts {
    int spaces = 0;
    int keys[static_cast<int>(key::count)] = {};
    // A press of the key that types `c`; others mean nothing.
    void press(char32_t c)
    {
        if (const keybinding* b = keyfor(c)) ++(b->action ? keys[static_cast<int>(*b->action)] : spaces);
    }
    int take(key k) { return std::exchange(keys[static_cast<int>(k)], 0); }
    int takespaces() { return std::exchange(spaces, 0); }
};

class input {
public:
    virtual ~input() = default;
    // Each query first handles the window system's pending events.
    virtual int spacepresses() = 0;  // since the last query; repeats ignored
    virtual int clicks() = 0;        // left button, since the last query
    virtual point pointer() = 0;
    virtual bool closerequested() = 0;
    // Presses of `key` since the last query of it; repeats ignored.
    virtual int presses(key) { return 0; }
};

}  // namespace neurotank
