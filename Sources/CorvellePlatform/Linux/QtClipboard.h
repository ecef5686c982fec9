#pragma once

#include "CorvellePlatform/Clipboard.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QClipboard;
class QMimeData;

namespace corvelle {

// The desktop clipboard through QClipboard (the X11 CLIPBOARD selection under the xcb platform).
// X11 holds one item per selection: the types of later items join the first's where the first
// lacks them. Needs the Qt GUI application; without one the clipboard is empty and takes nothing.
class QtClipboard final : public Clipboard {
public:
    QtClipboard();
    ~QtClipboard() override;

    QList<ClipboardItem> items() override;
    void setItems(const QList<ClipboardItem>& items) override;
    void setConcealedText(const QString& text) override;
    std::int64_t changeCount() override;

private:
    QClipboard* clipboard();
    // Hands the data to Qt for the CLIPBOARD selection, and makes sure the X server gave it to us.
    void claim(const std::function<QMimeData*()>& makeData);
    bool ownsSelection() const;
    // Whether another application owns the selection now.
    bool ownedElsewhere() const;
    // Brings Qt the X server's current time (see the source).
    void refreshTime();
    // The X window that owns the CLIPBOARD selection now (0 for none or off X11).
    unsigned long selectionOwner() const;
    void noteOwnWrite();

    QPointer<QClipboard> clipboard_;
    // Receives the clipboard's change signal for as long as this object lives.
    std::unique_ptr<QObject> receiver_;
    std::int64_t count_ = 0;
    unsigned long lastOwner_ = 0;
    class TimeSignal;
    std::unique_ptr<TimeSignal> timeSignal_;
};

} // namespace corvelle
