#include "CorvellePlatform/Linux/QtClipboard.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>
#include <QWindow>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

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

namespace {
QNativeInterface::QX11Application* x11() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}
} // namespace

QClipboard* QtClipboard::clipboard() {
    if (!clipboard_ && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        clipboard_ = QGuiApplication::clipboard();
        // Qt reports writes of other applications (X11 selection owner changes), and its own, also
        // late ones while the selection is ours: those are counted where they are made.
        QObject::connect(clipboard_, &QClipboard::changed, receiver_.get(), [this](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard && !ownsSelection())
                ++count_;
        });
        lastOwner_ = selectionOwner();
    }
    return clipboard_;
}

unsigned long QtClipboard::selectionOwner() const {
    Display* display = x11() ? x11()->display() : nullptr;
    if (!display)
        return 0;
    return XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
}

bool QtClipboard::ownsSelection() const {
    xcb_connection_t* connection = x11() ? x11()->connection() : nullptr;
    const unsigned long owner = selectionOwner();
    if (!connection || !owner)
        return false;
    // Windows this process made carry its connection's resource base.
    const xcb_setup_t* setup = xcb_get_setup(connection);
    return (owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

bool QtClipboard::ownedElsewhere() const {
    return selectionOwner() != 0 && !ownsSelection();
}

// Qt claims a selection, and asks its owner for the data, with the time of the last X event it
// handled. When another application claimed the clipboard later than that (the user copied
// something while Corvelle saw no input), the X server refuses Qt's claim and the owner refuses its
// request, and Qt tells its caller neither: a paste would insert the other application's data, and
// the user's items would be read as none and never come back. A property change on a window of
// Qt's own brings it the server's current time first.
class QtClipboard::TimeSignal : public QAbstractNativeEventFilter {
public:
    TimeSignal() : window_(std::make_unique<QWindow>()) {
        window_->create();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~TimeSignal() override {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
        else
            (void)window_.release(); // its native window went with the application
    }

    // Changes the property and runs the window system's events until Qt has handled the change
    // (bounded: an X server that does not answer leaves Qt's time as it was).
    void bring(Display* display) {
        atom_ = XInternAtom(display, "_CORVELLE_TIME", False);
        const unsigned char nothing = 0;
        seen_ = false;
        XChangeProperty(display, Window(window_->winId()), atom_, XA_CARDINAL, 8, PropModeReplace, &nothing,
                        0);
        XFlush(display);
        QElapsedTimer elapsed;
        elapsed.start();
        // Only what the window system has for Qt: no input, no timers.
        const auto flags = QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers;
        while (!seen_ && elapsed.elapsed() < 250)
            QCoreApplication::processEvents(flags, 10);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            seen_ = seen_ || (notify->window == xcb_window_t(window_->winId()) && notify->atom == atom_);
        }
        return false;
    }

private:
    std::unique_ptr<QWindow> window_;
    Atom atom_ = None;
    bool seen_ = false;
};

void QtClipboard::refreshTime() {
    if (!x11())
        return;
    if (!timeSignal_)
        timeSignal_ = std::make_unique<TimeSignal>();
    timeSignal_->bring(x11()->display());
}

void QtClipboard::claim(const std::function<QMimeData*()>& makeData) {
    if (ownedElsewhere())
        refreshTime();
    clipboard_->setMimeData(makeData(), QClipboard::Clipboard);
}

QList<ClipboardItem> QtClipboard::items() {
    auto* clipboard = this->clipboard();
    if (clipboard && ownedElsewhere())
        refreshTime();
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
        claim([&] {
            auto* data = new QMimeData;
            for (const ClipboardItem& item : items)
                for (const auto& [type, bytes] : item.types)
                    if (!data->hasFormat(type))
                        data->setData(type, bytes);
            return data;
        });
    }
    noteOwnWrite();
}

void QtClipboard::setConcealedText(const QString& text) {
    auto* clipboard = this->clipboard();
    if (!clipboard)
        return;
    claim([&] {
        auto* data = new QMimeData;
        data->setText(text);
        data->setData(concealedMarkerType, concealedMarkerValue);
        return data;
    });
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
