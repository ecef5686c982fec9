#include "CorvelleAppUI/Support/ShortcutKeys.h"
#include "CorvelleShared/Text/Models.h"

#include <gtest/gtest.h>
#include <vector>

namespace corvelle {
namespace {

TEST(ShortcutKeysTest, SplitsLabelsIntoKeyCaps) {
    struct Case {
        QString label;
        QStringList caps;
    };
    const std::vector<Case> cases{
        // The glyph labels.
        {u"⌃⌥P"_qs, {u"⌃"_qs, u"⌥"_qs, "P"}},
        {u"⌃⌥↩"_qs, {u"⌃"_qs, u"⌥"_qs, u"↩"_qs}},
        {"esc", {"esc"}},
        {u"⌘⇧⌥⌃"_qs, {u"⌘"_qs, u"⇧"_qs, u"⌥"_qs, u"⌃"_qs}},
        {"", {}},
        {u"P⌘"_qs, {u"P⌘"_qs}},               // a modifier after the first other character stays in the rest
        {u"⌘Tab⌥"_qs, {u"⌘"_qs, u"Tab⌥"_qs}}, // the rest is whole, however long
        {u"⌘\u0301Q"_qs, {u"⌘\u0301Q"_qs}},   // a glyph with a combining mark is no modifier
        // The Linux labels.
        {"Ctrl+Alt+P", {"Ctrl", "Alt", "P"}},
        {u"Ctrl+Alt+↩"_qs, {"Ctrl", "Alt", u"↩"_qs}},
        {"Ctrl+Q", {"Ctrl", "Q"}},
        {"Shift+Super+Meta+F1", {"Shift", "Super", "Meta", "F1"}},
        {"Ctrl++", {"Ctrl", "+"}},
        {"Ctrl+Alt+", {"Ctrl", "Alt"}}, // only modifiers
        {"Ctrl", {"Ctrl"}},             // a name without "+" is the key itself
        {"ctrl+P", {"ctrl+P"}},         // names are matched exactly
        {"P+Ctrl+Q", {"P+Ctrl+Q"}},
        {"Control+P", {"Control+P"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortcutKeys::split(c.label), c.caps) << c.label.toStdString();
}

TEST(ShortcutKeysTest, TheGlobalShortcutsAsTheyAreShown) {
    EXPECT_EQ(ShortcutKeys::split(Shortcuts::reviewNow), (QStringList{"Ctrl", "Alt", "P"}));
    EXPECT_EQ(ShortcutKeys::split(Shortcuts::accept), (QStringList{"Ctrl", "Alt", u"↩"_qs}));
    EXPECT_EQ(ShortcutKeys::split(Shortcuts::dismiss), (QStringList{"esc"}));
}

TEST(ShortcutKeysTest, CapsAreSpokenByTheirKeysNames) {
    struct Case {
        QStringList caps;
        QString spoken;
    };
    const std::vector<Case> cases{
        {ShortcutKeys::split(Shortcuts::reviewNow), "Control Alt P"},
        {ShortcutKeys::split(Shortcuts::accept), "Control Alt Return"},
        {ShortcutKeys::split(Shortcuts::dismiss), "Escape"},
        {ShortcutKeys::split(u"⌃⌥⇧⌘"_qs), "Control Alt Shift Super"},
        {{u"⌫"_qs, u"⌦"_qs, u"⎋"_qs, u"⇥"_qs, u"⏎"_qs, u"␣"_qs}, "Backspace Delete Escape Tab Return Space"},
        {{u"←"_qs, u"→"_qs, u"↑"_qs, u"↓"_qs}, "Left Right Up Down"},
        {ShortcutKeys::split(u"Shift+Super+F1"), "Shift Super F1"},
        // What is not one key's symbol is said as written.
        {{u"P⌘"_qs}, u"P⌘"_qs},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortcutKeys::spoken(c.caps), c.spoken) << c.caps.join(u' ').toStdString();
}

} // namespace
} // namespace corvelle
