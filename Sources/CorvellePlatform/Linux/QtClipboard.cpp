#include "CorvellePlatform/Linux/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>
#include <X11/Xlib.h>

namespace corvelle {

namespace {
// Clipboard managers (Klipper, CopyQ and others) neither record nor show data carrying this type
// with this value.
constexpr auto concealedMarkerType = "x-kde-passwordManagerHint";
constexpr auto concealedMarkerValue = "secret";

// Types that Qt lists for another application's selection without being the item's data: the
// X selection protocol's own targets, and Qt's decoded copy of an image type that is kept as it is.
bool isItemData(const QString& type) {
    static const QStringList protocolTargets{"TARGETS", "MULTIPLE",         "TIMESTAMP",      "SAVE_TARGETS",
                                             "DELETE",  "INSERT_SELECTION", "INSERT_PROPERTY"};
    return !protocolTargets.contains(type) && type != "application/x-qt-image";
}
} // namespace

QtClipboard::QtClipboard() : receiver_(std::make_unique<QObject>()) {}

QtClipboard::~QtClipboard() = default;

QClipboard* QtClipboard::clipboard() {
    if (!clipboard_ && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        clipboard_ = QGuiApplication::clipboard();
        // Qt reports writes of other applications (X11 selection owner changes) and its own.
        QObject::connect(clipboard_, &QClipboard::changed, receiver_.get(), [this](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard)
                ++count_;
        });
        lastOwner_ = selectionOwner();
    }
    return clipboard_;
}

unsigned long QtClipboard::selectionOwner() const {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return 0;
    return XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
}

QList<ClipboardItem> QtClipboard::items() {
    auto* clipboard = this->clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data)
        return {};
    ClipboardItem item;
    for (const QString& type : data->formats())
        if (isItemData(type))
            item.types.append({type, data->data(type)});
    if (item.types.isEmpty())
        return {};
    return {item};
}

void QtClipboard::setItems(const QList<ClipboardItem>& items) {
    auto* clipboard = this->clipboard();
    if (!clipboard)
        return;
    if (items.isEmpty()) {
        clipboard->clear(QClipboard::Clipboard);
    } else {
        auto* data = new QMimeData;
        for (const ClipboardItem& item : items)
            for (const auto& [type, bytes] : item.types)
                if (!data->hasFormat(type))
                    data->setData(type, bytes);
        clipboard->setMimeData(data, QClipboard::Clipboard);
    }
    noteOwnWrite();
}

void QtClipboard::setConcealedText(const QString& text) {
    auto* clipboard = this->clipboard();
    if (!clipboard)
        return;
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(concealedMarkerType, concealedMarkerValue);
    clipboard->setMimeData(data, QClipboard::Clipboard);
    noteOwnWrite();
}

void QtClipboard::noteOwnWrite() {
    ++count_;
    // Qt took the selection before setMimeData returned; from here on, another owner means
    // another application wrote.
    lastOwner_ = selectionOwner();
}

std::int64_t QtClipboard::changeCount() {
    clipboard();
    // Qt's change signal for another application's write arrives through the event loop; the
    // owner of the selection tells at once.
    if (const unsigned long owner = selectionOwner(); owner != lastOwner_) {
        lastOwner_ = owner;
        ++count_;
    }
    return count_;
}

} // namespace corvelle
