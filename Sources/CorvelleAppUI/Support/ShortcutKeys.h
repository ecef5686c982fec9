#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace corvelle {

// Shortcut labels as rows of key caps.
namespace ShortcutKeys {

// The key-cap texts of a label. Leading modifiers become one cap each: the glyphs ⌃ ⌥ ⇧ ⌘, one
// grapheme at a time, and the Linux names Ctrl, Alt, Shift, Super and Meta when a "+" follows
// them ("Ctrl+Alt+P"). The rest of the label, when not empty, is one further cap, whole, even if
// it holds more modifiers ("Ctrl++" gives Ctrl and +; "P+⌘" stays one cap).
QStringList split(QStringView label);

// The key caps as a screen reader should say them: each cap by its key's name, one space apart
// ("Control Alt Return" for Ctrl, Alt and ↩). A cap that is neither a modifier nor a key drawn as
// a symbol (a letter, "F1") is said as it is written.
QString spoken(const QStringList& caps);

} // namespace ShortcutKeys
} // namespace corvelle
