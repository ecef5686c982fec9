#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <utility>

namespace corvelle {

// One item on the clipboard: the data of each of its types, in the order the item declares them.
struct ClipboardItem {
    QList<std::pair<QString, QByteArray>> types; // MIME type, data

    bool operator==(const ClipboardItem&) const = default;
};

// The desktop's clipboard with typed items. Main thread only.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Copies of every type of every item on the clipboard now, in order; empty when the clipboard
    // is. The copies do not depend on the clipboard and survive its later changes.
    virtual QList<ClipboardItem> items() = 0;
    // Replaces the clipboard's contents with `items`; no items leave it empty.
    virtual void setItems(const QList<ClipboardItem>& items) = 0;
    // Replaces the contents with one text marked transient and concealed, so that clipboard
    // managers that honour the marker neither record nor show it.
    virtual void setConcealedText(const QString& text) = 0;

    // Grows with every change of the clipboard's contents, by this process or another one: two
    // equal readings mean nobody wrote to it in between.
    virtual std::int64_t changeCount() = 0;
};

} // namespace corvelle
