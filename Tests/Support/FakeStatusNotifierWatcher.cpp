/*
 * Starts a tray watcher as a child process and talks to the items that register with it. Two
 * channels work side by side: the child's output lines, read by nextLine, tell when items come and
 * go, while call sends D-Bus requests to the items over a connection of this object's own.
 * Property reads pass through call and property, and are then unpacked into images or a tool tip.
 * Both channels wait through waitUntil, and a wait that runs out ends in an empty result.
 */
#include "Support/FakeStatusNotifierWatcher.h"

#include "Support/EventLoop.h"
#include "Support/TempDir.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QtEndian>
#include <atomic>
#include <sstream>

namespace corvelle::testing {

namespace {

const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");

// Gives each watcher in the process its own connection name, ending in 0, then 1 and so on, so
// that one watcher's disconnect leaves the others connected.
std::atomic<int> connectionCounter{0};

// One a(iiay) entry: width, height and ARGB32 pixels in network byte order.
QList<QImage> readImages(const QDBusArgument& argument) {
    QList<QImage> images;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray data;
        argument.beginStructure();
        argument >> width >> height >> data;
        argument.endStructure();
        // A 22 by 22 icon must bring 22 * 22 * 4 = 1936 bytes. An entry that does not fit becomes
        // a null image instead of being dropped, so list positions still match what the item sent.
        // Widening the width first keeps the product from overflowing int.
        if (width <= 0 || height <= 0 || data.size() != qsizetype(width) * height * 4) {
            images << QImage();
            continue;
        }
        // This format holds a pixel as one 32-bit number in the machine's own byte order, hence
        // the conversion of each pixel below.
        QImage image(width, height, QImage::Format_ARGB32);
        const auto* source = reinterpret_cast<const quint32*>(data.constData());
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                row[x] = qFromBigEndian(source[y * width + x]);
        }
        images << image;
    }
    argument.endArray();
    return images;
}

} // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(const PrivateDesktop& desktop, Options options)
    : connectionName_(QStringLiteral("corvelle-fake-watcher-%1").arg(connectionCounter++)),
      bus_(QDBusConnection::connectToBus(QString::fromStdString(desktop.sessionBusAddress()),
                                         connectionName_)) {
    // Without a bus no child is started; process_ stays null and nextLine gives up at once.
    if (!bus_.isConnected()) {
        failure_ = "cannot reach the desktop's session bus";
        return;
    }
    std::vector<std::string> arguments;
    if (!options.host)
        arguments.push_back("--no-host");
    process_ = std::make_unique<ChildProcess>(buildDir() / "fixtures" / "StatusNotifierWatcherFixture",
                                              arguments, desktop.environment());
    if (!nextLine("ready", std::chrono::seconds(30)))
        failure_ = "the watcher did not start: " + process_->errorOutput();
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() {
    process_.reset();
    // Replaces the member's handle with an unconnected one, so that it no longer refers to the
    // connection when that is closed by name.
    bus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(connectionName_);
}

// Lines that do not start with the prefix are read and dropped. Waiting for one kind of event
// therefore loses the others that were printed before it, so tests must wait in the order in which
// they expect the events.
std::optional<std::string> FakeStatusNotifierWatcher::nextLine(const std::string& prefix,
                                                               std::chrono::milliseconds limit) {
    if (!process_)
        return std::nullopt;
    std::optional<std::string> found;
    // The event loop keeps running: the item may be this process's own.
    waitUntil(
        [&] {
            // Takes the lines that are ready, then returns false after 10 ms without one, which
            // lets the event loop run before the next try.
            while (auto line = process_->readLine(std::chrono::milliseconds(10))) {
                if (!line->empty() && line->back() == '\n')
                    line->pop_back();
                if (line->rfind(prefix, 0) == 0) {
                    found = *line;
                    return true;
                }
            }
            return false;
        },
        limit);
    return found;
}

std::optional<FakeStatusNotifierWatcher::Item>
FakeStatusNotifierWatcher::waitForItem(std::chrono::milliseconds limit) {
    const auto line = nextLine("registered ", limit);
    if (!line)
        return std::nullopt;
    std::istringstream words(*line);
    std::string word, service, path;
    long long nanoseconds = 0;
    // For example "registered 5000 :1.7 /Item" gives the service ":1.7", the path "/Item" and a
    // registration time of 5000 ns.
    words >> word >> nanoseconds >> service >> path;
    return Item{QString::fromStdString(service), QString::fromStdString(path),
                std::chrono::nanoseconds(nanoseconds)};
}

bool FakeStatusNotifierWatcher::waitForUnregistered(const Item& item, std::chrono::milliseconds limit) {
    return nextLine("unregistered " + item.service.toStdString(), limit).has_value();
}

// An empty optional means no reply in time or an error reply. A reply without arguments gives an
// invalid QVariant inside a filled optional, so callers can tell success from failure even for
// methods that return nothing.
std::optional<QVariant> FakeStatusNotifierWatcher::call(const QString& service, const QString& path,
                                                        const QString& interface, const QString& method,
                                                        const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = bus_.asyncCall(message, 10000);
    if (!waitUntil([&] { return pending.isFinished(); }))
        return std::nullopt;
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply.arguments().isEmpty() ? QVariant() : reply.arguments().first();
}

std::optional<QVariant> FakeStatusNotifierWatcher::property(const Item& item, const QString& name) {
    const auto value = call(item.service, item.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("Get"), {itemInterface, name});
    if (!value)
        return std::nullopt;
    // Properties.Get wraps its answer in a D-Bus variant; this takes the value out of it.
    return value->value<QDBusVariant>().variant();
}

QList<QImage> FakeStatusNotifierWatcher::iconPixmaps(const Item& item) {
    const auto value = property(item, QStringLiteral("IconPixmap"));
    // Structures and arrays without a registered Qt type arrive as an unread QDBusArgument;
    // another type here means that the item sent something else.
    if (!value || !value->canConvert<QDBusArgument>())
        return {};
    return readImages(value->value<QDBusArgument>());
}

std::optional<FakeStatusNotifierWatcher::ToolTip> FakeStatusNotifierWatcher::toolTip(const Item& item) {
    const auto value = property(item, QStringLiteral("ToolTip"));
    if (!value || !value->canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value->value<QDBusArgument>();
    ToolTip tip;
    // The argument is read as a stream, so the order must stay icon name, images, title,
    // description. readImages moves the same argument past the nested array.
    argument.beginStructure();
    argument >> tip.iconName;
    tip.images = readImages(argument);
    argument >> tip.title >> tip.description;
    argument.endStructure();
    return tip;
}

bool FakeStatusNotifierWatcher::activate(const Item& item, QPoint position) {
    // Activate returns no value, so only the presence of a reply counts.
    return call(item.service, item.path, itemInterface, QStringLiteral("Activate"),
                {position.x(), position.y()})
        .has_value();
}

} // namespace corvelle::testing
