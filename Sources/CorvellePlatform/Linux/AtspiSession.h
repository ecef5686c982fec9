#pragma once

#include "CorvellePlatform/Accessibility.h"
#include "CorvellePlatform/Linux/AtspiCalls.h"
#include "CorvellePlatform/Linux/AtspiEventQueue.h"
#include "CorvellePlatform/Linux/AtspiTextOffsets.h"

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvelle {

class AtspiObserver;

// What the session learnt about one application on the accessibility bus (by its connection).
struct AtspiApplicationTraits {
    // Its process: -1 not asked yet, 0 unknown (the connection had gone when asked).
    int32_t pid = -1;
    // Its toolkit's name as it gives it ("Qt", "gtk", "GTK", "Gecko", "Chromium"), once asked.
    std::optional<QString> toolkit;
    // Whether it counts text offsets in UTF-16 units; decided at the first text that tells.
    std::optional<bool> countsUtf16;
    // Whether it answers window coordinates where screen coordinates are asked: for frames
    // (decided once its window is away from the screen's corner), and for character boxes (once
    // it refused screen coordinates for one).
    std::optional<bool> framesInWindowCoordinates;
    bool charactersInWindowCoordinates = false;
};

// The top-level window an accessible lies in: its accessible (the application's child), and
// the screen position (root-window pixels) where the toolkit's window coordinates begin.
struct AtspiWindow {
    AccessibleRef accessible;
    std::optional<QPoint> origin;
};

// One connection to the accessibility bus and what the service keeps about it: the event
// listeners and their queue, the focused element each application last reported, the
// applications' processes and traits, the observers and the application watchers. Elements and
// observers share it. Main thread only.
class AtspiSession : public std::enable_shared_from_this<AtspiSession> {
public:
    AtspiSession();
    ~AtspiSession();
    AtspiSession(const AtspiSession&) = delete;
    AtspiSession& operator=(const AtspiSession&) = delete;

    // Connects and listens, once; whether the bus can be used.
    bool start();

    int timeoutMs() const { return timeoutMs_; }
    void setTimeout(int milliseconds);

    // The process of the accessible's application, asked of the bus daemon once per connection.
    std::optional<int32_t> processOf(AtspiAccessible* accessible);
    AtspiApplicationTraits& traitsOf(AtspiAccessible* accessible);
    // The toolkit's name of the accessible's application (empty when it does not say).
    QString toolkitOf(AtspiAccessible* accessible);
    // The element's text as the user sees it with the element's way of counting offsets in it.
    AXError textOf(AtspiAccessible* accessible, AtspiText* text, std::optional<AtspiTextOffsets>& result);
    // Whether the accessible's application answers within the messaging time-out, and the
    // accessible's states as it tells them now.
    AXError ping(AtspiAccessible* accessible, uint64_t* states = nullptr);
    // The window the accessible lies in (by the window title when its process has several).
    AtspiWindow windowOf(AtspiAccessible* accessible);

    // The application with this process; none when it is not on the bus.
    AccessibleRef applicationOf(int32_t pid);
    // The focused element of the application (the last one that said so and still is, else one
    // found), or of whichever application last reported one when `application` is none.
    AXAnswer focusedElementOf(const AccessibleRef& application);
    std::optional<int32_t> frontmostProcess();
    std::optional<RunningApplication> running(int32_t pid);
    AccessibilityElement wrap(AccessibleRef accessible, bool isApplication = false);

    void addObserver(AtspiObserver* observer);
    void removeObserver(AtspiObserver* observer);
    Subscription observeApplications(Accessibility::ApplicationHandler didActivate,
                                     Accessibility::ApplicationHandler didTerminate);

    // One read of the focused field asks the same element the same questions several times, each
    // a round trip to the application, and the focus is read every 0.75 s even while nothing
    // happens. From openSnapshot() until the event loop is entered again, an event is handled or
    // closeSnapshot() (before anything is written), each element's role, states, text and extents
    // are asked once. Failures are never kept.
    void openSnapshot();
    void closeSnapshot();
    AtspiRole role(AtspiAccessible* accessible, GError** error);
    GObjectRef<AtspiStateSet> states(AtspiAccessible* accessible);
    // The element's extents in screen coordinates; the caller frees the rectangle.
    AtspiRect* extents(AtspiAccessible* accessible, AtspiComponent* component, GError** error);

    // Test only: the events waiting for the event loop.
    std::size_t pendingEvents() const { return queue_.pending(); }

private:
    struct ApplicationWatch {
        uint64_t id;
        Accessibility::ApplicationHandler didActivate;
        Accessibility::ApplicationHandler didTerminate;
    };
    struct CachedApplication {
        QByteArray start;
        qint64 readAt = 0;
        RunningApplication application;
    };

    struct Snapshot {
        bool open = false;
        // Keeps the keys alive, so that no address is reused while the snapshot is open.
        std::vector<AccessibleRef> held;
        std::map<AtspiAccessible*, AtspiRole> roles;
        std::map<AtspiAccessible*, GObjectRef<AtspiStateSet>> states;
        std::map<AtspiAccessible*, uint64_t> answeredStates;
        std::map<AtspiAccessible*, QString> texts;
        std::map<AtspiAccessible*, AtspiRect> extents;
    };

    void hold(AtspiAccessible* accessible);
    AXError wholeText(AtspiAccessible* accessible, AtspiText* text, QString& result);
    void setWatchingChanges(bool on);
    void handle(const std::deque<AtspiEventQueue::Event>& events);
    void handle(const AtspiEventQueue::Event& event);
    void applicationLeft(const std::string& busName);
    void announceActivation(int32_t pid);
    std::optional<int32_t> knownProcess(const std::string& busName) const;

    static void onEvent(AtspiEvent* event, void* data);
    static DBusHandlerResult onBusMessage(DBusConnection*, DBusMessage* message, void* data);

    bool started_ = false;
    bool usable_ = false;
    int timeoutMs_ = 250;
    AtspiEventListener* listener_ = nullptr;
    bool watchingChanges_ = false;
    DBusConnection* bus_ = nullptr;
    AtspiEventQueue queue_;

    std::map<std::string, AtspiApplicationTraits> traits_;
    std::map<std::string, AccessibleRef> focusedByBus_;
    AccessibleRef lastFocused_;
    std::string activeBus_;
    std::optional<int32_t> lastActivatedPid_;
    std::vector<AtspiObserver*> observers_;
    std::vector<ApplicationWatch> applicationWatches_;
    uint64_t nextWatchID_ = 1;
    std::map<int32_t, CachedApplication> applications_;
    // Each application's root element, found once: finding it asks every application on the bus.
    std::map<int32_t, AccessibleRef> applicationByPid_;
    Snapshot snapshot_;
    bool snapshotEndsWatched_ = false;
    QObject snapshotContext_;
    // The window manager's active window: an application that starts up may activate its window
    // before its accessibility events reach the bus, so activations are also taken from here.
    Subscription activeWindowWatch_;
};

} // namespace corvelle
