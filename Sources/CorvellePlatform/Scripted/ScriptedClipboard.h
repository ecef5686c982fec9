#pragma once

#include "CorvellePlatform/Clipboard.h"

#include <optional>

namespace corvelle {

// A clipboard in memory, for tests. Every write raises the change count, as another
// application's write does (writeAsAnotherApplication).
class ScriptedClipboard final : public Clipboard {
public:
    QList<ClipboardItem> items() override { return items_; }
    void setItems(const QList<ClipboardItem>& items) override;
    void setConcealedText(const QString& text) override;
    std::int64_t changeCount() override { return count_; }

    // What another application or the user puts on the clipboard.
    void writeAsAnotherApplication(const QList<ClipboardItem>& items);
    // Whether the current contents were written concealed.
    bool isConcealed() const { return concealed_; }
    // The concealed text, when the contents are one concealed text.
    std::optional<QString> concealedText() const;
    // How many times this process wrote (setItems and setConcealedText).
    int ownWrites() const { return ownWrites_; }

    // The one text item as this clipboard stores a concealed text.
    static ClipboardItem textItem(const QString& text);

private:
    QList<ClipboardItem> items_;
    std::int64_t count_ = 0;
    bool concealed_ = false;
    int ownWrites_ = 0;
};

} // namespace corvelle
