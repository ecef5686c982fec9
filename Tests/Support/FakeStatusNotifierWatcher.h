#pragma once

#include "Support/ChildProcess.h"
#include "Support/PrivateDesktop.h"

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QVariant>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace corvelle::testing {

// A tray host of our own on a private desktop's session bus: the StatusNotifierWatcherFixture
// program (with a registered host, or without one), and a client for the items that register
// with it. Every call to an item is asynchronous and waited for with the event loop running, so
// the item may live in this very process.
class FakeStatusNotifierWatcher {
public:
    struct Options {
        bool host = true;
    };
    // A registered item: its bus name and object path, and when it registered (CLOCK_MONOTONIC).
    struct Item {
        QString service;
        QString path;
        std::chrono::nanoseconds registeredAt{};
    };
    // What an item's ToolTip property holds.
    struct ToolTip {
        QString iconName;
        QList<QImage> images;
        QString title;
        QString description;
    };

    explicit FakeStatusNotifierWatcher(const PrivateDesktop& desktop)
        : FakeStatusNotifierWatcher(desktop, {}) {}
    FakeStatusNotifierWatcher(const PrivateDesktop& desktop, Options options);
    ~FakeStatusNotifierWatcher();
    FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
    FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

    // Empty when the watcher owns its name on the bus.
    const std::string& failure() const { return failure_; }

    // The next item that registers.
    std::optional<Item> waitForItem(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // True once the item's bus name has left the bus.
    bool waitForUnregistered(const Item& item, std::chrono::milliseconds limit = std::chrono::seconds(30));

    // One property of the item's org.kde.StatusNotifierItem interface, as sent.
    std::optional<QVariant> property(const Item& item, const QString& name);
    // IconPixmap, each entry as an image.
    QList<QImage> iconPixmaps(const Item& item);
    std::optional<ToolTip> toolTip(const Item& item);
    // The host's left click at a screen position; true when the item answered.
    bool activate(const Item& item, QPoint position);

private:
    std::optional<QVariant> call(const QString& service, const QString& path, const QString& interface,
                                 const QString& method, const QVariantList& arguments);
    // Reads the watcher's output until a line starting with `prefix`.
    std::optional<std::string> nextLine(const std::string& prefix, std::chrono::milliseconds limit);

    std::unique_ptr<ChildProcess> process_;
    QString connectionName_;
    QDBusConnection bus_;
    std::string failure_;
};

} // namespace corvelle::testing
