#pragma once

#include "CorvellePlatform/Accessibility.h"
#include "CorvellePlatform/Linux/AtspiCalls.h"
#include "CorvellePlatform/Linux/AtspiEventQueue.h"
#include "CorvellePlatform/Linux/AtspiFocusSearch.h"
#include "CorvellePlatform/Linux/AtspiTextOffsets.h"

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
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
    // Until when a search for a focused element may go on (Accessibility::setReadDeadline); without
    // one, a search goes one step a call.
    void setReadDeadline(std::shared_ptr<const Clock> clock, Clock::TimePoint deadline);
    std::optional<int32_t> frontmostProcess();
    std::optional<RunningApplication> running(int32_t pid);
    AccessibilityElement wrap(AccessibleRef accessible, bool isApplication = false);

    void addObserver(AtspiObserver* observer);
    void removeObserver(AtspiObserver* observer);
    Subscription observeApplications(Accessibility::ApplicationHandler didActivate,
                                     Accessibility::ApplicationHandler didTerminate);

    // One read of the focused field asks the same element the same questions several times, each
    // a round trip to the application, and the focus is read every 0.75 s even while nothing
    // happens. From openSnapshot() until the event loop is entered again, an event of an
    // application asked is handled or closeSnapshot() (before anything is written), each element's
    // role, states, text, selection, extents, character boxes and window are asked once. While the
    // session listens for changes (an observer exists), these answers are kept for the next read:
    // an event of an application asked, a write, another active window or a top-level window that
    // moved or changed drops them, and a kept answer is used only after that read's first question
    // to the application (the focused element's states, never kept) came back with no such event
    // queued behind it, so that whatever the application announced before answering is seen. Failures are never kept, nor frames that
    // were no answer.
    void openSnapshot();
    void closeSnapshot();
    AtspiRole role(AtspiAccessible* accessible, GError** error);
    GObjectRef<AtspiStateSet> states(AtspiAccessible* accessible);
    // The element's extents in screen coordinates; the caller frees the rectangle.
    AtspiRect* extents(AtspiAccessible* accessible, AtspiComponent* component, GError** error);
    int selectionCount(AtspiAccessible* accessible, AtspiText* text, GError** error);
    // The caller frees the range.
    AtspiRange* selection(AtspiAccessible* accessible, AtspiText* text, GError** error);
    int caretOffset(AtspiAccessible* accessible, AtspiText* text, GError** error);
    // A character's box or a range's extents in the given coordinates; the caller frees them.
    AtspiRect* characterExtents(AtspiAccessible* accessible, AtspiText* text, int offset, AtspiCoordType type,
                                GError** error);
    AtspiRect* rangeExtents(AtspiAccessible* accessible, AtspiText* text, int start, int end,
                            AtspiCoordType type, GError** error);
    // The font size (points) the text has at the offset, when its toolkit tells.
    std::optional<double> fontSize(AtspiAccessible* accessible, AtspiText* text, int offset);
    // Whether the read in progress uses answers kept from an earlier one.
    bool usesKeptAnswers() const { return snapshot_.kept && snapshot_.confirmed; }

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
        RunningApplication application;
    };

    using TextKey = std::tuple<AtspiAccessible*, int, int, int>;
    struct Snapshot {
        bool open = false;
        // Taken by an earlier read; usable once confirmed (see openSnapshot()).
        bool kept = false;
        bool confirmed = false;
        // Keeps the keys alive, so that no address is reused while the snapshot is open.
        std::map<AtspiAccessible*, AccessibleRef> held;
        std::map<AtspiAccessible*, AtspiRole> roles;
        std::map<AtspiAccessible*, GObjectRef<AtspiStateSet>> states;
        // The application's own answers of this read; never kept.
        std::map<AtspiAccessible*, uint64_t> answeredStates;
        std::map<AtspiAccessible*, QString> texts;
        std::map<AtspiAccessible*, AtspiRect> extents;
        std::map<AtspiAccessible*, int> selectionCounts;
        std::map<AtspiAccessible*, AtspiRange> selections;
        std::map<AtspiAccessible*, int> carets;
        // (accessible, kind, offset or start, coordinates or end)
        std::map<TextKey, AtspiRect> boxes;
        std::map<TextKey, double> fontSizes;
        std::map<AtspiAccessible*, AtspiWindow> windows;
        // What a focus search found in an application (by its connection), none included.
        std::map<std::string, AccessibleRef> searches;
        // Applications whose search ran out of its share in this read: it goes on with the next.
        std::set<std::string> searchesGoingOn;
        // Processes whose application is not on the bus (never kept: endPass drops them).
        std::set<int32_t> absentApplications;
    };

    bool answers() const { return snapshot_.open && (!snapshot_.kept || snapshot_.confirmed); }
    // An answer asked once while the snapshot answers, kept unless asking failed; onceCopied for
    // answers libatspi hands out to be freed (a copy of the kept one is handed out).
    template <typename Key, typename Value, typename Ask>
    Value once(std::map<Key, Value>& known, const Key& key, AtspiAccessible* accessible, GError** error,
               Ask ask);
    template <typename Key, typename Value, typename Ask>
    Value* onceCopied(std::map<Key, Value>& known, const Key& key, AtspiAccessible* accessible,
                      GError** error, Ask ask);
    void endPass();
    void confirmKeptAnswers();
    // Whether an event may change what the open snapshot holds: it comes from an application that
    // was asked during it or tells that one left, or it changes the active window. What the other
    // applications announce or a connection of theirs that leaves (our own windows among them, a
    // screen reader) leaves the answers standing.
    bool concernsSnapshot(const AtspiEventQueue::Event& event) const;
    // A focused container that may stand beside the focused field (LibreOffice leaves its
    // document's panel marked focused).
    bool mayStandBesideAField(AtspiAccessible* accessible, uint64_t states);
    AXError search(const AccessibleRef& application, AccessibleRef& found);
    // What a focus search learnt of the element it found, answered by the application during this read.
    void learnt(AtspiAccessible* element, uint64_t states, AtspiAccessible* window);
    void rememberWindow(AtspiAccessible* accessible, AccessibleRef window);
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
    // Whether the window manager named another process active when activeBus_ told of its activation.
    bool lateActivation_ = false;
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
    // The process of the active window, as long as the window manager names the same one.
    std::optional<int32_t> activeProcess_;
    // Top-level windows that move, resize, appear or go: kept geometry no longer holds.
    Subscription topLevelWatch_;
    // The window each recently read element lies in: an element stays in its window for its life.
    std::map<std::pair<std::string, std::string>, AccessibleRef> windowAccessibles_;
    // Focus searches still under way, by connection, and until when the read in progress may search.
    std::map<std::string, AtspiFocusSearch::Walk> walks_;
    std::shared_ptr<const Clock> deadlineClock_;
    Clock::TimePoint readDeadline_;
};

} // namespace corvelle
