/*
 * Maps key codes to their names and back through one table indexed by code. Names builds the table
 * on first use; KeyName indexes it directly, while KeyFromName scans it from the start.
 */
#include "engine/input/key_code.h"

#include <array>
#include <string>

namespace dravik {

namespace {
// Every code below Count needs a string here: the array starts out null, and KeyFromName compares
// entries from 1 up, so a KeyCode added without a name would put a null pointer into that
// comparison.
const std::array<const char*, static_cast<size_t>(KeyCode::Count)>& Names() {
    static const auto names = [] {
        std::array<const char*, static_cast<size_t>(KeyCode::Count)> n{};
        static const char* letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                        "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
        static const char* digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        static const char* fkeys[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"};
        n[0] = "none";
        // Relies on A to Z standing in a row in the enum, as the next two loops do for digits and
        // F-keys: letters[3] goes to A + 3, which is D.
        for (int i = 0; i < 26; ++i) n[static_cast<size_t>(KeyCode::A) + i] = letters[i];
        for (int i = 0; i < 10; ++i) n[static_cast<size_t>(KeyCode::Alpha0) + i] = digits[i];
        for (int i = 0; i < 12; ++i) n[static_cast<size_t>(KeyCode::F1) + i] = fkeys[i];
        const std::pair<KeyCode, const char*> rest[] = {
            {KeyCode::Space, "space"}, {KeyCode::Return, "return"}, {KeyCode::Escape, "escape"}, {KeyCode::Tab, "tab"},
            {KeyCode::Backspace, "backspace"}, {KeyCode::Delete, "delete"}, {KeyCode::Insert, "insert"},
            {KeyCode::Home, "home"}, {KeyCode::End, "end"}, {KeyCode::PageUp, "page up"}, {KeyCode::PageDown, "page down"},
            {KeyCode::LeftShift, "left shift"}, {KeyCode::RightShift, "right shift"},
            {KeyCode::LeftControl, "left ctrl"}, {KeyCode::RightControl, "right ctrl"},
            {KeyCode::LeftAlt, "left alt"}, {KeyCode::RightAlt, "right alt"}, {KeyCode::UpArrow, "up"},
            {KeyCode::DownArrow, "down"}, {KeyCode::LeftArrow, "left"}, {KeyCode::RightArrow, "right"},
            {KeyCode::Mouse0, "mouse 0"}, {KeyCode::Mouse1, "mouse 1"}, {KeyCode::Mouse2, "mouse 2"}};
        for (const auto& [k, name] : rest) n[static_cast<size_t>(k)] = name;
        return n;
    }();
    return names;
}
}  // namespace

// The match is exact, case included: "w" is found, "W" gives None.
KeyCode KeyFromName(std::string_view name) {
    const auto& n = Names();
    for (size_t i = 1; i < n.size(); ++i)
        if (name == n[i]) return static_cast<KeyCode>(i);
    return KeyCode::None;
}

const char* KeyName(KeyCode key) {
    // A negative code turns into a huge index and so also gives "none".
    const auto i = static_cast<size_t>(key);
    return i < Names().size() ? Names()[i] : "none";
}

}  // namespace dravik
