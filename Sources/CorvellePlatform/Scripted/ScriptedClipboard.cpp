/*
 * Keeps clipboard contents in memory and raises the change count on each write, even when the
 * contents are equal.
 */
#include "CorvellePlatform/Scripted/ScriptedClipboard.h"

namespace corvelle {

ClipboardItem ScriptedClipboard::textItem(const QString& text) {
    return ClipboardItem{{{QStringLiteral("text/plain"), text.toUtf8()}}};
}

void ScriptedClipboard::setItems(const QList<ClipboardItem>& items) {
    items_ = items;
    concealed_ = false;
    ++count_;
    ++ownWrites_;
}

void ScriptedClipboard::setConcealedText(const QString& text) {
    items_ = {textItem(text)};
    concealed_ = true;
    ++count_;
    ++ownWrites_;
}

void ScriptedClipboard::writeAsAnotherApplication(const QList<ClipboardItem>& items) {
    items_ = items;
    concealed_ = false;
    // ownWrites_ stays put: one setItems() and then this call give a change count of 2 and 1 own
    // write.
    ++count_;
}

std::optional<QString> ScriptedClipboard::concealedText() const {
    if (!concealed_ || items_.size() != 1 || items_.front().types.size() != 1)
        return std::nullopt;
    return QString::fromUtf8(items_.front().types.front().second);
}

} // namespace corvelle
