#include "CorvelleAppUI/Support/ShortcutKeys.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>

namespace corvelle::ShortcutKeys {

namespace {

bool isModifierGlyph(QStringView grapheme) {
    static constexpr std::array<char16_t, 4> glyphs{u'\u2303', u'\u2325', u'\u21E7', u'\u2318'}; // ⌃ ⌥ ⇧ ⌘
    return grapheme.size() == 1 &&
           std::find(glyphs.begin(), glyphs.end(), grapheme[0].unicode()) != glyphs.end();
}

// The length of a modifier name and its "+" at the start of `rest`, or 0.
qsizetype modifierNameLength(QStringView rest) {
    static constexpr std::array<QStringView, 5> names{u"Ctrl", u"Alt", u"Shift", u"Super", u"Meta"};
    for (QStringView name : names)
        if (rest.size() > name.size() && rest.startsWith(name) && rest[name.size()] == u'+')
            return name.size() + 1;
    return 0;
}

} // namespace

QStringList split(QStringView label) {
    QStringList caps;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, label.constData(), int(label.size()));
    qsizetype at = 0;
    while (at < label.size()) {
        if (const qsizetype named = modifierNameLength(label.sliced(at))) {
            caps << label.sliced(at, named - 1).toString();
            at += named;
            continue;
        }
        graphemes.setPosition(int(at));
        const qsizetype next = graphemes.toNextBoundary();
        const QStringView grapheme = label.sliced(at, next - at);
        if (!isModifierGlyph(grapheme))
            break;
        caps << grapheme.toString();
        at = next;
    }
    if (at < label.size())
        caps << label.sliced(at).toString();
    return caps;
}

} // namespace corvelle::ShortcutKeys
