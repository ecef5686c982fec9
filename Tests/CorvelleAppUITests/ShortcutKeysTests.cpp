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

} // namespace
} // namespace corvelle
