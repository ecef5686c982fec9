#pragma once

#include "CorvellePlatform/Clipboard.h"
#include "CorvellePlatform/Clock.h"

#include <memory>

namespace corvelle {

// The clipboard as select-and-paste and the clipboard fall-back use it: the rewrite goes on it
// concealed, the user's items are copied before a paste and given back afterwards, unless
// someone else has written to the clipboard in the meantime.
namespace PrivateClipboard {

// Copies of all items on the clipboard, in order; empty for an empty clipboard.
QList<ClipboardItem> snapshot(Clipboard& clipboard);

// The clipboard then holds exactly one item: the text, marked transient and concealed.
void write(const QString& text, Clipboard& clipboard);

// Returns at once. After `delay` (on the main thread) puts `saved` back, or leaves the clipboard
// empty when `saved` is empty, but only when its change count still equals `ifUnchangedSince`:
// a clipboard written by anyone after that reading is left alone.
void restore(QList<ClipboardItem> saved, Clock::Duration delay, std::int64_t ifUnchangedSince,
             std::shared_ptr<Clipboard> clipboard, std::shared_ptr<Clock> clock);

} // namespace PrivateClipboard

} // namespace corvelle
