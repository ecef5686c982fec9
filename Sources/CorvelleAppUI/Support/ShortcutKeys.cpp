/*
 * Cuts a shortcut label into key caps and turns caps into words for speech. Splitting walks from
 * the start, taking one modifier per step as a name with its plus sign or as a single glyph, and
 * stops at the first thing that is neither. Speaking looks each cap up in a fixed table and keeps
 * those it does not find. The functions share no changing state, and a list from split can go
 * straight to spoken.
 */
#include "CorvelleAppUI/Support/ShortcutKeys.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <utility>

namespace corvelle::ShortcutKeys {

namespace {

bool isModifierGlyph(QStringView grapheme) {
    static constexpr std::array<char16_t, 4> glyphs{u'\u2303', u'\u2325', u'\u21E7', u'\u2318'}; // ⌃ ⌥ ⇧ ⌘
    // All four glyphs are a single UTF-16 unit, so a grapheme with a combining mark or variation
    // selector attached does not count as a modifier.
    return grapheme.size() == 1 &&
           std::find(glyphs.begin(), glyphs.end(), grapheme[0].unicode()) != glyphs.end();
}

// The length of a modifier name and its "+" at the start of `rest`, or 0.
qsizetype modifierNameLength(QStringView rest) {
    static constexpr std::array<QStringView, 5> names{u"Ctrl", u"Alt", u"Shift", u"Super", u"Meta"};
    // The strict size test guards the read of the character after the name. "Ctrl+P" gives 5,
    // while "Ctrl" alone gives 0 and stays an ordinary key. Case matters.
    for (QStringView name : names)
        if (rest.size() > name.size() && rest.startsWith(name) && rest[name.size()] == u'+')
            return name.size() + 1;
    return 0;
}

// The names of the keys that caps show as a modifier's short name, a glyph or an abbreviation.
QString keyName(const QString& cap) {
    // Matches whole caps and is case-sensitive, hence both spellings of Esc. Alt and Shift as
    // words need no entry because they are returned unchanged.
    static const std::array<std::pair<QStringView, QStringView>, 27> names{{
        {u"\u2303", u"Control"}, // ⌃
        {u"Ctrl", u"Control"},
        {u"\u2325", u"Alt"},   // ⌥
        {u"\u21E7", u"Shift"}, // ⇧
        {u"\u2318", u"Super"}, // ⌘
        {u"\u21A9", u"Return"}, // ↩
        {u"\u23CE", u"Return"}, // ⏎
        {u"\u2324", u"Enter"},  // ⌤
        {u"\u2305", u"Enter"},  // ⌅
        {u"\u232B", u"Backspace"}, // ⌫
        {u"\u2326", u"Delete"},    // ⌦
        {u"\u238B", u"Escape"},    // ⎋
        {u"esc", u"Escape"},
        {u"Esc", u"Escape"},
        {u"\u21E5", u"Tab"},      // ⇥
        {u"\u21E4", u"Back Tab"}, // ⇤
        {u"\u2423", u"Space"},    // ␣
        {u"\u2190", u"Left"},     // ←
        {u"\u2192", u"Right"},    // →
        {u"\u2191", u"Up"},       // ↑
        {u"\u2193", u"Down"},     // ↓
        {u"\u21DE", u"Page Up"},  // ⇞
        {u"\u21DF", u"Page Down"}, // ⇟
        {u"\u2196", u"Home"},     // ↖
        {u"\u2198", u"End"},      // ↘
        {u"\u21EA", u"Caps Lock"}, // ⇪
        {u"Del", u"Delete"},
    }};
    for (const auto& [shown, name] : names)
        if (cap == shown)
            return name.toString();
    return cap;
}

} // namespace

QString spoken(const QStringList& caps) {
    QStringList said;
    for (const QString& cap : caps)
        said << keyName(cap);
    return said.join(u' ');
}

// For "Ctrl+Alt+P" the position goes from 0 to 5 to 9, giving Ctrl and Alt, and the P left over
// becomes the last cap. An empty label gives an empty list.
QStringList split(QStringView label) {
    QStringList caps;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, label.constData(), int(label.size()));
    qsizetype at = 0;
    while (at < label.size()) {
        // Names are tried first, since the C of "Ctrl+" read as a grapheme would end the loop.
        if (const qsizetype named = modifierNameLength(label.sliced(at))) {
            // Leaves out the plus sign, which the step below still skips.
            caps << label.sliced(at, named - 1).toString();
            at += named;
            continue;
        }
        // The finder has to be moved by hand because name steps advance the position without it.
        graphemes.setPosition(int(at));
        const qsizetype next = graphemes.toNextBoundary();
        const QStringView grapheme = label.sliced(at, next - at);
        if (!isModifierGlyph(grapheme))
            break;
        caps << grapheme.toString();
        at = next;
    }
    // Nothing remains when the label ends in a modifier, so "Ctrl+" gives just Ctrl and no empty
    // cap.
    if (at < label.size())
        caps << label.sliced(at).toString();
    return caps;
}

} // namespace corvelle::ShortcutKeys
