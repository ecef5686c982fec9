/*
 * Holds the connection to the AT-SPI accessibility bus and answers which application is in front,
 * which element has the focus and what its text and geometry are. The libatspi callback and the
 * D-Bus filter only fill queue_, whose handler passes each event to handle(), which updates the
 * focus and activation records before it calls observers and application watches. Reads ask the
 * applications over the bus and share one Snapshot, so a question repeated within a pass of the
 * event loop need not be sent again. endPass(), confirmKeptAnswers() and concernsSnapshot() decide
 * how long those answers live. start() has to succeed before the bus is used, and the entry points
 * that depend on it call it themselves.
 */
#include "CorvellePlatform/Linux/AtspiSession.h"

#include "CorvellePlatform/ApplicationIdentity.h"
#include "CorvellePlatform/Linux/AtspiElement.h"
#include "CorvellePlatform/Linux/AtspiFocusSearch.h"
#include "CorvellePlatform/Linux/AtspiObserver.h"
#include "CorvellePlatform/Linux/X11Desktop.h"
#include "CorvellePlatform/WindowInput.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <algorithm>
#include <unistd.h>

namespace corvelle {

Q_LOGGING_CATEGORY(atspiLog, "corvelle.accessibility")

namespace {

using namespace AtspiCalls;

// Events every reader needs: where the focus is and which window is active.
const char* const focusEvents[] = {"object:state-changed:focused", "object:state-changed:defunct",
                                   "window:activate", "window:deactivate"};
// Events only an observer of a field needs; the applications send them only while someone
// listens, so they are asked for only then.
const char* const changeEvents[] = {"object:text-changed",           "object:text-caret-moved",
                                    "object:text-selection-changed", "object:bounds-changed",
                                    "object:visible-data-changed",   "object:state-changed:editable"};

// Event types may carry a detail after the part asked for, as "object:text-changed:insert" does,
// so they are compared by prefix. A text shorter than the prefix compares unequal, so no length
// check is needed.
bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The result is empty when the link cannot be read, as for a process that has ended or belongs to
// another user.
QString procLink(int32_t pid) {
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

// The start time of a process, which tells a reused process identifier from the old process.
QByteArray processStart(int32_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The command name stands in parentheses and may itself contain spaces and ')', so the fields
    // are counted from the last ')'.
    const auto close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    // Skipping ") " makes fields[0] the third field of the line, the process state. The start time
    // is field 22, so its index is 22 - 3 = 19.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields[19] : QByteArray();
}

} // namespace

// Nothing is asked of the bus here; that waits for start().
AtspiSession::AtspiSession()
    : queue_([this](const std::deque<AtspiEventQueue::Event>& events) { handle(events); }) {}

// The listener and the bus filter both hold a plain pointer to this session, so they have to be
// gone before its members are. The change events are deregistered only if setWatchingChanges() had
// registered them.
AtspiSession::~AtspiSession() {
    if (listener_) {
        for (const char* type : focusEvents)
            atspi_event_listener_deregister(listener_, type, nullptr);
        if (watchingChanges_)
            for (const char* type : changeEvents)
                atspi_event_listener_deregister(listener_, type, nullptr);
        g_object_unref(listener_);
    }
    if (bus_)
        dbus_connection_remove_filter(bus_, &AtspiSession::onBusMessage, this);
}

// Connects once, on first need. Later calls return the outcome of the first, so a bus that could
// not be reached is not tried again by every read.
bool AtspiSession::start() {
    if (started_)
        return usable_;
    // Set before the attempt, so that a failure counts as started too.
    started_ = true;
    // 0 means initialised now and 1 means it already was; only a larger result is a failure.
    if (atspi_init() > 1) {
        qCWarning(atspiLog) << "The accessibility bus cannot be reached";
        return false;
    }
    atspi_set_timeout(timeoutMs_, timeoutMs_);
    listener_ = atspi_event_listener_new(&AtspiSession::onEvent, this, nullptr);
    for (const char* type : focusEvents)
        atspi_event_listener_register(listener_, type, nullptr);
    bus_ = atspi_get_a11y_bus();
    if (bus_) {
        // Applications leave the bus when they quit: their names lose their owner.
        dbus_connection_add_filter(bus_, &AtspiSession::onBusMessage, this, nullptr);
        dbus_bus_add_match(bus_,
                           "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                           "member='NameOwnerChanged'",
                           nullptr);
    }
    // The remembered process and the snapshot go first, so that the handlers announceActivation()
    // calls do not read the state of the window that was active before.
    activeWindowWatch_ = X11Desktop::watchActiveWindow([this] {
        activeProcess_.reset();
        closeSnapshot();
        if (auto pid = X11Desktop::activeWindowProcess())
            announceActivation(*pid);
    });
    // A window that goes may leave the window manager naming it active.
    topLevelWatch_ = X11Desktop::watchTopLevelWindows([this] {
        activeProcess_.reset();
        closeSnapshot();
    });
    usable_ = true;
    return true;
}

// Zero and negative values become 1 millisecond. The value is also kept, because start() applies
// it again and ping() and search() hand it to their own calls.
void AtspiSession::setTimeout(int milliseconds) {
    timeoutMs_ = std::max(1, milliseconds);
    atspi_set_timeout(timeoutMs_, timeoutMs_);
}

// ---------------------------------------------------------------------------------------------
// Events

void AtspiSession::onEvent(AtspiEvent* event, void* data) {
    // The callback owns the event and must free it. The queue gets an Event of its own made from
    // it first, and no observer is called from here.
    static_cast<AtspiSession*>(data)->queue_.enqueue(AtspiEventQueue::fromAtspi(*event));
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

DBusHandlerResult AtspiSession::onBusMessage(DBusConnection*, DBusMessage* message, void* data) {
    // A unique name such as ":1.42" whose new owner is empty is a connection that left the bus.
    // Well-known names are passed over, since the records here are keyed by unique name. The
    // message is reported as not yet handled so that other filters on the shared connection see it
    // too.
    if (dbus_message_is_signal(message, "org.freedesktop.DBus", "NameOwnerChanged")) {
        const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                                  DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID) &&
            name && name[0] == ':' && newOwner && newOwner[0] == '\0')
            static_cast<AtspiSession*>(data)->queue_.enqueue(AtspiEventQueue::nameLost(name));
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// Registers or drops the change events as a group. watchingChanges_ changes only once start() has
// succeeded, because endPass() relies on it to tell whether changes would be heard of at all.
void AtspiSession::setWatchingChanges(bool on) {
    if (on == watchingChanges_ || !start())
        return;
    watchingChanges_ = on;
    for (const char* type : changeEvents) {
        if (on)
            atspi_event_listener_register(listener_, type, nullptr);
        else
            atspi_event_listener_deregister(listener_, type, nullptr);
    }
}

void AtspiSession::handle(const std::deque<AtspiEventQueue::Event>& events) {
    // A callback may let go of the last user of the session.
    auto keepAlive = shared_from_this();
    for (const auto& event : events)
        handle(event);
}

void AtspiSession::handle(const AtspiEventQueue::Event& event) {
    // Done before anything else, so that the callbacks below ask the application again and do not
    // get answers from before the event.
    if (concernsSnapshot(event))
        closeSnapshot();
    if (event.kind == AtspiEventQueue::Event::Kind::nameLost) {
        applicationLeft(event.busName);
        return;
    }
    const std::string& type = event.type;
    AtspiAccessible* source = event.source.get();
    const bool focusChange = startsWith(type, "object:state-changed:focused");
    const bool gainedFocus = focusChange && event.detail1 == 1;
    if (focusChange && source) {
        // A gained focus answers what an unfinished search was looking for, so its walk is
        // dropped. A lost focus clears the record only if it still names the same element: when
        // B's gain arrives before A's loss, B stays recorded. lastFocused_ is left alone on a
        // loss, since focusedElementOf() checks the state before using it.
        if (gainedFocus) {
            walks_.erase(event.busName);
            focusedByBus_[event.busName] = event.source;
            lastFocused_ = event.source;
        } else if (auto tracked = focusedByBus_.find(event.busName);
                   tracked != focusedByBus_.end() && sameAccessible(tracked->second.get(), source)) {
            focusedByBus_.erase(tracked);
        }
    }
    const bool activation = type == "window:activate";
    // The focus records above are kept with or without observers. Beyond this point only window
    // events matter when nobody observes, which spares the process lookup for the rest.
    if (!activation && type != "window:deactivate" && observers_.empty())
        return;
    // Without a source there is no object to ask about, so only a process already learnt for this
    // bus name can be given.
    const std::optional<int32_t> pid = source ? processOf(source) : knownProcess(event.busName);

    if (activation) {
        activeBus_ = event.busName;
        // A toolkit may tell of a window's activation only after the window manager made another
        // window active (the user went straight back to the field): noted, so that the window's
        // deactivation hands the activation back to the window manager's active window.
        const std::optional<int32_t> managed = X11Desktop::activeWindowProcess();
        lateActivation_ = pid && managed && managed != pid;
        if (pid)
            announceActivation(*pid);
    } else if (type == "window:deactivate" && activeBus_ == event.busName) {
        // Traced with two processes: 10 reports its activation while the window manager names 20,
        // so lateActivation_ is set and 10 is announced. When 10 then reports its deactivation and
        // the window manager still names 20, 20 is announced again. The flag is cleared either
        // way, so it serves one deactivation only.
        activeBus_.clear();
        const bool late = std::exchange(lateActivation_, false);
        if (auto managed = X11Desktop::activeWindowProcess(); late && managed && managed != pid)
            announceActivation(*managed);
    }

    QString notification;
    bool onApplication = false;
    if (gainedFocus) {
        notification = QStringLiteral("AXFocusedUIElementChanged");
        onApplication = true;
    } else if (activation) {
        notification = QStringLiteral("AXFocusedWindowChanged");
        onApplication = true;
    } else if (startsWith(type, "object:bounds-changed")) {
        notification = QStringLiteral("AXWindowMoved");
        onApplication = true;
    } else if (startsWith(type, "object:text-changed")) {
        notification = QStringLiteral("AXValueChanged");
    } else if (type == "object:text-caret-moved" || type == "object:text-selection-changed") {
        notification = QStringLiteral("AXSelectedTextChanged");
    } else if (event.isDefunct() && event.detail1 == 1) {
        notification = QStringLiteral("AXUIElementDestroyed");
    }
    // Lost focus, deactivated windows and changes of the editable state or the visible data have
    // no notification; what they change was dealt with above. A notification of the application
    // needs a source to deliver, while one about an element goes out even with an empty element.
    if (notification.isEmpty() || observers_.empty() || (onApplication && !source))
        return;
    const AccessibilityElement element = source ? wrap(event.source) : AccessibilityElement();
    // The loop walks a copy because a callback may add or remove observers, which would invalidate
    // an iterator into observers_.
    const auto current = observers_;
    for (AtspiObserver* observer : current) {
        // An observer destroyed by an earlier callback is skipped.
        if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
            continue;
        observer->notify(notification, onApplication, event, element, pid);
    }
}

// Forgets everything recorded under a bus name, then tells observers and watches. Names that never
// appeared in traits_, or whose process was never learnt, end early: there is no application to
// report.
void AtspiSession::applicationLeft(const std::string& busName) {
    std::erase_if(windowAccessibles_, [&](const auto& entry) { return entry.first.first == busName; });
    walks_.erase(busName);
    std::erase_if(applicationByPid_,
                  [&](const auto& root) { return busNameOf(root.second.get()) == busName; });
    const auto known = traits_.find(busName);
    if (known == traits_.end())
        return;
    // Copied out because the entry is erased on the next line.
    const int32_t pid = known->second.pid;
    traits_.erase(known);
    if (pid <= 0)
        return;
    focusedByBus_.erase(busName);
    if (lastFocused_ && busNameOf(lastFocused_.get()) == busName)
        lastFocused_ = AccessibleRef();
    if (activeBus_ == busName)
        activeBus_.clear();
    // Otherwise a new process given the same identifier would count as already announced, and
    // announceActivation() would stay silent for it.
    if (lastActivatedPid_ == pid)
        lastActivatedPid_.reset();
    // The process may have ended already, so running() could no longer describe it. The
    // description cached earlier is used, or the bare identifier if there is none.
    RunningApplication application{pid, std::nullopt, std::nullopt, std::nullopt};
    if (auto cached = applications_.find(pid); cached != applications_.end()) {
        application = cached->second.application;
        applications_.erase(cached);
    }
    const auto current = observers_;
    for (AtspiObserver* observer : current)
        if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
            observer->applicationEnded(busName);
    // Observers hear of the end before the watches do. The watches are copied as well, since a
    // handler may end its own subscription.
    const auto watches = applicationWatches_;
    for (const auto& watch : watches)
        if (watch.didTerminate)
            watch.didTerminate(application);
}

void AtspiSession::announceActivation(int32_t pid) {
    // What identifies an application (its windows' properties) is read again when it comes forward.
    applications_.erase(pid);
    // The window manager's watch and the application's own window events both lead here, so one
    // switch may be reported twice. If 20 is announced by the first report, the second finds 20 in
    // lastActivatedPid_ and stops.
    if (pid == lastActivatedPid_)
        return;
    // Recorded before the handlers run, so that a handler leading back here for the same process
    // does not announce it again.
    lastActivatedPid_ = pid;
    const auto application = running(pid);
    const auto watches = applicationWatches_;
    for (const auto& watch : watches)
        if (watch.didActivate)
            watch.didActivate(application);
}

// The session keeps a plain pointer and does not own the observer, which has to call
// removeObserver() before it is destroyed. The first observer switches the change events on; for
// later ones that call changes nothing.
void AtspiSession::addObserver(AtspiObserver* observer) {
    observers_.push_back(observer);
    setWatchingChanges(true);
}

// When the last observer goes, the change events stop, and from then on endPass() closes snapshots
// where it would have kept them.
void AtspiSession::removeObserver(AtspiObserver* observer) {
    std::erase(observers_, observer);
    if (observers_.empty())
        setWatchingChanges(false);
}

// The handlers are registered even if the bus cannot be reached. The subscription finds its entry
// by id, as positions shift when others are erased, and holds the session weakly, so it neither
// keeps the session alive nor fails if it outlives it.
Subscription AtspiSession::observeApplications(Accessibility::ApplicationHandler didActivate,
                                               Accessibility::ApplicationHandler didTerminate) {
    start();
    const uint64_t id = nextWatchID_++;
    applicationWatches_.push_back({id, std::move(didActivate), std::move(didTerminate)});
    std::weak_ptr<AtspiSession> weak = weak_from_this();
    return Subscription([weak, id] {
        if (auto session = weak.lock())
            std::erase_if(session->applicationWatches_, [id](const auto& watch) { return watch.id == id; });
    });
}

// ---------------------------------------------------------------------------------------------
// Applications

std::optional<int32_t> AtspiSession::knownProcess(const std::string& busName) const {
    // Looks only at what is recorded and asks nothing, so it also serves events that come without
    // a source.
    const auto known = traits_.find(busName);
    if (known == traits_.end() || known->second.pid <= 0)
        return std::nullopt;
    return known->second.pid;
}

std::optional<int32_t> AtspiSession::processOf(AtspiAccessible* accessible) {
    if (!accessible)
        return std::nullopt;
    AtspiApplicationTraits& traits = traitsOf(accessible);
    // A negative value means not asked yet, 0 means asked without success, and a positive value is
    // the process. Only the first leads to a call.
    if (traits.pid < 0) {
        // Asked of the bus daemon, not of the application: a frozen application cannot delay it.
        // A connection that has gone is remembered as unknown until its name is released.
        GError* error = nullptr;
        const guint pid = atspi_accessible_get_process_id(accessible, &error);
        if (error)
            g_error_free(error);
        traits.pid = error ? 0 : int32_t(pid);
    }
    return traits.pid > 0 ? std::optional<int32_t>(traits.pid) : std::nullopt;
}

// One entry per connection, shared by all its elements and made on first use. The reference is
// good until applicationLeft() erases the entry.
AtspiApplicationTraits& AtspiSession::traitsOf(AtspiAccessible* accessible) {
    return traits_[busNameOf(accessible)];
}

QString AtspiSession::toolkitOf(AtspiAccessible* accessible) {
    AtspiApplicationTraits& traits = traitsOf(accessible);
    // Only a successful answer is remembered. After a failure the result is empty and the next
    // call asks again, so a busy application is not taken for one without a toolkit name.
    if (!traits.toolkit) {
        // Asked of the application's root object, the one that carries the Application interface:
        // the connection's root, without a walk up to it.
        GError* error = nullptr;
        const auto* object = reinterpret_cast<const AtspiObject*>(accessible);
        auto application = object && object->app && object->app->root
                               ? AccessibleRef::retain(object->app->root)
                               : AccessibleRef::adopt(atspi_accessible_get_application(accessible, &error));
        if (classify(error) != AXError::success || !application)
            return {};
        const QString name = takeString(atspi_accessible_get_toolkit_name(application.get(), &error));
        if (classify(error) != AXError::success)
            return {};
        traits.toolkit = name;
    }
    return *traits.toolkit;
}

// Reads the whole text and settles in which unit the application counts offsets. result stays
// untouched when the text cannot be read.
AXError AtspiSession::textOf(AtspiAccessible* accessible, AtspiText* text,
                             std::optional<AtspiTextOffsets>& result) {
    QString value;
    if (const AXError failed = wholeText(accessible, text, value); failed != AXError::success)
        return failed;
    if (toolkitOf(accessible) == QLatin1String("Gecko"))
        value = AtspiTextOffsets::withoutGeckoPadding(value);
    bool countsUtf16 = true;
    // The unit matters only for text whose length depends on it: "a" followed by an emoji is 2
    // characters but 3 UTF-16 units. For other text the default stands and nothing more is asked.
    if (AtspiTextOffsets::differsByUnit(value)) {
        AtspiApplicationTraits& traits = traitsOf(accessible);
        if (traits.countsUtf16) {
            countsUtf16 = *traits.countsUtf16;
        } else {
            const int count = atspi_text_get_character_count(text, nullptr);
            countsUtf16 = AtspiTextOffsets::countsInUtf16(value, count);
            // A negative count is a failed call. The conclusion then serves this read only, so
            // that one failure does not fix the unit for the connection's lifetime.
            if (count >= 0)
                traits.countsUtf16 = countsUtf16;
        }
    }
    result.emplace(std::move(value), countsUtf16);
    return AXError::success;
}

AXError AtspiSession::ping(AtspiAccessible* accessible, uint64_t* states) {
    // Looked up without answers(), because openSnapshot() and endPass() both clear these states:
    // what is here was answered since then.
    if (auto known = snapshot_.answeredStates.find(accessible); known != snapshot_.answeredStates.end()) {
        if (states)
            *states = known->second;
        return AXError::success;
    }
    uint64_t answered = 0;
    const AXError failed = askStates(accessible, timeoutMs_, &answered);
    if (states)
        *states = answered;
    if (snapshot_.open && failed == AXError::success) {
        // This has to come before the new answer is stored, since it may replace the whole
        // snapshot and the answer would be lost with it.
        confirmKeptAnswers();
        hold(accessible);
        snapshot_.answeredStates[accessible] = answered;
    }
    return failed;
}

// ---------------------------------------------------------------------------------------------
// Answers kept for one read

void AtspiSession::openSnapshot() {
    // A snapshot kept from an earlier read is reused but must be confirmed again; otherwise a new
    // one begins.
    if (snapshot_.open && snapshot_.kept) {
        // An earlier read's answers wait for this read's first answer from the application.
        snapshot_.confirmed = false;
        snapshot_.answeredStates.clear();
        return;
    }
    closeSnapshot();
    // Without an event loop nothing would end it.
    auto* dispatcher = QAbstractEventDispatcher::instance();
    // The snapshot then stays closed, and each question goes to the application.
    if (!dispatcher || !QCoreApplication::instance())
        return;
    // Every pass of the event loop emits one of the two, whether it waits or not.
    if (!snapshotEndsWatched_) {
        snapshotEndsWatched_ = true;
        // Connected once for the session, not for each snapshot. snapshotContext_ is the receiver,
        // so both connections end when it is destroyed.
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &snapshotContext_,
                         [this] { endPass(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &snapshotContext_,
                         [this] { endPass(); });
    }
    snapshot_.open = true;
}

// Decides whether the answers survive the pass. A new snapshot or one confirmed in this pass is
// either closed or marked as kept. One that was kept and not confirmed since is left as it is,
// because no application answered in between.
void AtspiSession::endPass() {
    if (!snapshot_.open || (snapshot_.kept && !snapshot_.confirmed))
        return;
    // Only changes the session hears of can end kept answers.
    if (!watchingChanges_ ||
        queue_.anyPending([this](const AtspiEventQueue::Event& event) { return concernsSnapshot(event); })) {
        closeSnapshot();
        return;
    }
    // From here the next read has to hear from the application first. The cleared states make its
    // ping go out for real, and the absent applications and unfinished searches held for one read
    // only.
    snapshot_.kept = true;
    snapshot_.confirmed = false;
    snapshot_.answeredStates.clear();
    snapshot_.absentApplications.clear();
    snapshot_.searchesGoingOn.clear();
    // A frame that was no answer (an application still laying out what changed) is asked again.
    std::erase_if(snapshot_.extents, [](const auto& entry) {
        // A rectangle of 0, 0, 0 x 18 is dropped, as is one of no height. One of 40, 60, 0 x 18
        // stays: a box without width is a fair answer when it has a position.
        const AtspiRect& rect = entry.second;
        return rect.height <= 0 || rect.width < 0 || (rect.x == 0 && rect.y == 0 && rect.width == 0);
    });
}

// Called after an application has answered and before that answer is stored. If an event that
// matters to the snapshot is pending, or the connection holds messages not yet dispatched, the
// kept answers may be out of date and are thrown away.
void AtspiSession::confirmKeptAnswers() {
    if (!snapshot_.kept || snapshot_.confirmed)
        return;
    // The application answered: whatever it announced before that has arrived, queued here or
    // still in the connection.
    if (queue_.anyPending([this](const AtspiEventQueue::Event& event) { return concernsSnapshot(event); }) ||
        (bus_ && dbus_connection_get_dispatch_status(bus_) == DBUS_DISPATCH_DATA_REMAINS)) {
        // Started over and opened again, not closed, so that the read in progress can go on
        // collecting its answers.
        snapshot_ = Snapshot{};
        snapshot_.open = true;
        return;
    }
    snapshot_.confirmed = true;
}

bool AtspiSession::concernsSnapshot(const AtspiEventQueue::Event& event) const {
    if (!snapshot_.open)
        return false;
    // A window event of any application counts, since it may change which window and field a read
    // is about. Other events count only if the snapshot holds something of the application that
    // sent them.
    if (startsWith(event.type, "window:"))
        return true;
    for (const auto& [accessible, held] : snapshot_.held)
        if (busNameOf(accessible) == event.busName)
            return true;
    // A search that found nothing holds no element of its application.
    return snapshot_.searches.count(event.busName) > 0;
}

// Dropping the snapshot also releases the references in held, so pointers used as keys must not be
// looked up afterwards.
void AtspiSession::closeSnapshot() {
    if (snapshot_.open)
        snapshot_ = Snapshot{};
}

// The snapshot's maps are keyed by the object's address. The reference keeps the object alive as
// long as the entries, so the address cannot be given to another element that would then be served
// the wrong answers.
void AtspiSession::hold(AtspiAccessible* accessible) {
    if (!snapshot_.held.count(accessible))
        snapshot_.held.emplace(accessible, AccessibleRef::retain(accessible));
}

// Returns the kept answer or asks and keeps the new one. error must point to a GError pointer that
// is null beforehand: it is read after the call, and a failed answer is returned without being
// kept.
template <typename Key, typename Value, typename Ask>
Value AtspiSession::once(std::map<Key, Value>& known, const Key& key, AtspiAccessible* accessible,
                         GError** error, Ask ask) {
    if (auto found = known.find(key); answers() && found != known.end())
        return found->second;
    const Value value = ask();
    if (snapshot_.open && !*error) {
        hold(accessible);
        known[key] = value;
    }
    return value;
}

// Like once(), for answers libatspi returns as allocated structures. A kept answer is returned as
// a fresh g_memdup2 copy, so the caller owns and frees the result in both cases. The copy is flat,
// which limits it to structures without pointers of their own.
template <typename Key, typename Value, typename Ask>
Value* AtspiSession::onceCopied(std::map<Key, Value>& known, const Key& key, AtspiAccessible* accessible,
                                GError** error, Ask ask) {
    if (auto found = known.find(key); answers() && found != known.end())
        return static_cast<Value*>(g_memdup2(&found->second, sizeof(Value)));
    Value* value = ask();
    if (snapshot_.open && !*error && value) {
        hold(accessible);
        known[key] = *value;
    }
    return value;
}

// The element is passed twice: first as the key, then as the object to keep alive.
AtspiRole AtspiSession::role(AtspiAccessible* accessible, GError** error) {
    return once(snapshot_.roles, accessible, accessible, error,
                [&] { return atspi_accessible_get_role(accessible, error); });
}

namespace {
// Turns the 64 state bits back into the libatspi object callers expect.
GObjectRef<AtspiStateSet> stateSetOf(uint64_t bits) {
    GArray* held = g_array_new(FALSE, FALSE, sizeof(AtspiStateType));
    for (int state = 0; state < 64; ++state) {
        if (holds(bits, AtspiStateType(state))) {
            // g_array_append_val takes the address of its argument, so the state needs a variable
            // of its own.
            const AtspiStateType type = AtspiStateType(state);
            g_array_append_val(held, type);
        }
    }
    auto states = GObjectRef<AtspiStateSet>::adopt(atspi_state_set_new(held));
    g_array_free(held, TRUE);
    return states;
}
} // namespace

// Tries the states answered in this read, then the kept sets, then a new ping. The result is empty
// if the application does not answer.
GObjectRef<AtspiStateSet> AtspiSession::states(AtspiAccessible* accessible) {
    // Asked of the application like every ping (libatspi's own cache may be stale), once a read.
    if (auto answered = snapshot_.answeredStates.find(accessible); answered != snapshot_.answeredStates.end())
        return stateSetOf(answered->second);
    if (auto known = snapshot_.states.find(accessible); answers() && known != snapshot_.states.end())
        return known->second;
    uint64_t bits = 0;
    if (ping(accessible, &bits) != AXError::success)
        return {};
    auto states = stateSetOf(bits);
    // Stored besides what ping() recorded, because endPass() clears answeredStates but leaves
    // these sets among the kept answers.
    if (snapshot_.open) {
        hold(accessible);
        snapshot_.states[accessible] = states;
    }
    return states;
}

AXError AtspiSession::wholeText(AtspiAccessible* accessible, AtspiText* text, QString& result) {
    if (auto known = snapshot_.texts.find(accessible); answers() && known != snapshot_.texts.end()) {
        result = known->second;
        return AXError::success;
    }
    GError* error = nullptr;
    // An end of -1 means up to the end of the text. result is overwritten even when the call
    // fails, so callers have to go by the returned error.
    result = takeString(atspi_text_get_text(text, 0, -1, &error));
    if (const AXError failed = classify(error); failed != AXError::success)
        return failed;
    if (snapshot_.open) {
        hold(accessible);
        snapshot_.texts[accessible] = result;
    }
    return AXError::success;
}

AtspiRect* AtspiSession::extents(AtspiAccessible* accessible, AtspiComponent* component, GError** error) {
    return onceCopied(snapshot_.extents, accessible, accessible, error,
                      [&] { return atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, error); });
}

int AtspiSession::selectionCount(AtspiAccessible* accessible, AtspiText* text, GError** error) {
    return once(snapshot_.selectionCounts, accessible, accessible, error,
                [&] { return atspi_text_get_n_selections(text, error); });
}

// Only the first selection, index 0, is asked for; selectionCount() tells whether there is one.
AtspiRange* AtspiSession::selection(AtspiAccessible* accessible, AtspiText* text, GError** error) {
    return onceCopied(snapshot_.selections, accessible, accessible, error,
                      [&] { return atspi_text_get_selection(text, 0, error); });
}

int AtspiSession::caretOffset(AtspiAccessible* accessible, AtspiText* text, GError** error) {
    return once(snapshot_.carets, accessible, accessible, error,
                [&] { return atspi_text_get_caret_offset(text, error); });
}

namespace {
// Part of the key, so that different questions about one offset stay apart: the box of character 5
// and that of a range starting at 5 share a map but not an entry.
enum TextQuestion { characterBox, rangeBox, font };
}

AtspiRect* AtspiSession::characterExtents(AtspiAccessible* accessible, AtspiText* text, int offset,
                                          AtspiCoordType type, GError** error) {
    return onceCopied(snapshot_.boxes, TextKey{accessible, characterBox, offset, int(type)}, accessible,
                      error, [&] { return atspi_text_get_character_extents(text, offset, type, error); });
}

// The coordinate type takes the low four bits and the length the bits above. A range of 3
// characters gives 3 << 4 = 48 in screen coordinates (0) and 49 in window coordinates (1).
AtspiRect* AtspiSession::rangeExtents(AtspiAccessible* accessible, AtspiText* text, int start, int end,
                                      AtspiCoordType type, GError** error) {
    // Both ends and the coordinates in one key: ranges here are short of 2^20 characters apart.
    return onceCopied(snapshot_.boxes, TextKey{accessible, rangeBox, start, int(type) | (end - start) << 4},
                      accessible, error,
                      [&] { return atspi_text_get_range_extents(text, start, end, type, error); });
}

// A size of 0 is kept to mean that the text names no usable size, which spares asking again;
// callers get an empty result for it. A failed call is not kept.
std::optional<double> AtspiSession::fontSize(AtspiAccessible* accessible, AtspiText* text, int offset) {
    const TextKey key{accessible, font, offset, 0};
    if (auto known = snapshot_.fontSizes.find(key); answers() && known != snapshot_.fontSizes.end())
        return known->second > 0 ? std::optional<double>(known->second) : std::nullopt;
    GError* error = nullptr;
    // GTK and Gecko name it "size", Qt "font-size"; both in points ("12", "12pt").
    GHashTable* attributes = atspi_text_get_attribute_run(text, offset, TRUE, nullptr, nullptr, &error);
    if (classify(error) != AXError::success) {
        if (attributes)
            g_hash_table_unref(attributes);
        return std::nullopt;
    }
    double size = 0;
    for (const char* name : {"size", "font-size"}) {
        const auto* value =
            attributes ? static_cast<const char*>(g_hash_table_lookup(attributes, name)) : nullptr;
        if (value && size <= 0)
            size = QString::fromUtf8(value).remove(QLatin1String("pt")).trimmed().toDouble();
    }
    if (attributes)
        g_hash_table_unref(attributes);
    if (snapshot_.open) {
        hold(accessible);
        snapshot_.fontSizes[key] = size;
    }
    return size > 0 ? std::optional<double>(size) : std::nullopt;
}

// Keyed by bus name and object path, not by address, so an entry outlives the snapshot and serves
// a new object for the same element. At 16 entries the map is emptied before the next is added.
void AtspiSession::rememberWindow(AtspiAccessible* accessible, AccessibleRef window) {
    // A few recent elements: the focused field and the ones before it.
    if (windowAccessibles_.size() >= 16)
        windowAccessibles_.clear();
    windowAccessibles_[{busNameOf(accessible), pathOf(accessible)}] = std::move(window);
}

// Finds two things separately: the accessible window, by walking up the parents, and the origin of
// its content, from the X11 windows of the process. Either may stay unset while the other is
// known.
AtspiWindow AtspiSession::windowOf(AtspiAccessible* accessible) {
    if (auto known = snapshot_.windows.find(accessible); answers() && known != snapshot_.windows.end())
        return known->second;
    AtspiWindow window;
    const std::pair<std::string, std::string> identity{busNameOf(accessible), pathOf(accessible)};
    if (auto known = windowAccessibles_.find(identity); known != windowAccessibles_.end()) {
        window.accessible = known->second;
    } else {
        // Up to the application's child: a question or two a level, asked once for the element.
        AccessibleRef node = AccessibleRef::retain(accessible);
        bool answered = true;
        // The bound ends the walk even if the parents form a loop. A walk that fails or runs out
        // of levels leaves the window empty and is not remembered, so a later read tries again.
        for (int depth = 0; node && depth < 64; ++depth) {
            GError* error = nullptr;
            auto parent = AccessibleRef::adopt(atspi_accessible_get_parent(node.get(), &error));
            if (classify(error) != AXError::success) {
                answered = false;
                break;
            }
            GError* roleError = nullptr;
            // An element without a parent, or directly below the application, is taken as the
            // window.
            if (!parent || role(parent.get(), &roleError) == ATSPI_ROLE_APPLICATION) {
                window.accessible = node;
                break;
            }
            g_clear_error(&roleError);
            node = std::move(parent);
        }
        if (answered && window.accessible)
            rememberWindow(accessible, window.accessible);
    }
    const auto pid = processOf(accessible);
    const auto windows = pid ? X11Desktop::windowsOfProcess(*pid) : std::vector<unsigned long>();
    if (!windows.empty()) {
        std::optional<unsigned long> chosen;
        // With several windows, the first whose title equals the accessible window's name is
        // chosen. If none matches, or the process has one window, the first in the list is used.
        if (windows.size() > 1 && window.accessible) {
            const QString title = takeString(atspi_accessible_get_name(window.accessible.get(), nullptr));
            for (unsigned long candidate : windows)
                if (!chosen && X11Desktop::windowTitle(candidate) == title)
                    chosen = candidate;
        }
        window.origin = X11Desktop::contentOrigin(chosen.value_or(windows.front()));
    }
    if (snapshot_.open) {
        hold(accessible);
        snapshot_.windows[accessible] = window;
    }
    return window;
}

// Looks through the desktop's children for the one that belongs to the process. A hit is
// remembered until applicationLeft() drops it; a miss is remembered only within the snapshot.
AccessibleRef AtspiSession::applicationOf(int32_t pid) {
    if (!start())
        return {};
    if (auto known = applicationByPid_.find(pid); known != applicationByPid_.end())
        return known->second;
    // Not on the bus yet: looked for again by the next read, not by this one.
    if (snapshot_.open && snapshot_.absentApplications.count(pid))
        return {};
    AccessibleRef desktop = AccessibleRef::adopt(atspi_get_desktop(0));
    // A failed call gives a negative count, so the loop does not run and the application counts as
    // absent for this read.
    const int count = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int i = 0; i < count; ++i) {
        AccessibleRef child =
            AccessibleRef::adopt(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        if (child && processOf(child.get()) == pid) {
            applicationByPid_[pid] = child;
            return child;
        }
    }
    if (snapshot_.open)
        snapshot_.absentApplications.insert(pid);
    return {};
}

// Prefers the element the focus events named, after checking that it still has the focus, and
// searches the application's tree only if that fails. Without an application it answers for the
// last focus reported by any, and never searches.
AXAnswer AtspiSession::focusedElementOf(const AccessibleRef& application) {
    if (!start())
        return AXAnswer::failed(AXError::apiDisabled);
    // Our own windows are never asked: we would wait for our own answer.
    const std::string bus = application ? busNameOf(application.get()) : std::string();
    if (application && processOf(application.get()) == int32_t(::getpid()))
        return AXAnswer::failed(AXError::noValue);

    AccessibleRef tracked;
    if (application) {
        if (auto found = focusedByBus_.find(bus); found != focusedByBus_.end())
            tracked = found->second;
    } else {
        tracked = lastFocused_;
    }
    if (tracked) {
        // Asked of the application itself: libatspi may answer states from a stale cache.
        uint64_t states = 0;
        const AXError failed = ping(tracked.get(), &states);
        // The application did not answer in time. That says nothing about the focus, so the record
        // is kept and no search is started, which would only wait longer.
        if (failed == AXError::cannotComplete)
            return AXAnswer::failed(failed);
        if (failed == AXError::success && holds(states, ATSPI_STATE_FOCUSED)) {
            // A container can report the focus while a text field inside it has it too. The field
            // is preferred only if it differs, answers, is focused and holds text; it then
            // replaces the record, so the next call finds it without a search.
            if (application && mayStandBesideAField(tracked.get(), states)) {
                AccessibleRef field;
                if (search(application, field) == AXError::success && field &&
                    !sameAccessible(field.get(), tracked.get())) {
                    uint64_t fieldStates = 0;
                    if (ping(field.get(), &fieldStates) == AXError::success &&
                        holds(fieldStates, ATSPI_STATE_FOCUSED) &&
                        AtspiFocusSearch::holdsText(field.get(), fieldStates)) {
                        focusedByBus_[bus] = field;
                        return AXAnswer{AXError::success, wrap(field)};
                    }
                }
            }
            return AXAnswer{AXError::success, wrap(tracked)};
        }
        // The element lost the focus or no longer exists, so the record is dropped. With an
        // application given, the search below takes over.
        if (application)
            focusedByBus_.erase(bus);
        else
            lastFocused_ = AccessibleRef();
    }
    if (!application)
        return AXAnswer::failed(AXError::noValue);

    // Nothing reported yet (the focus was set before we listened): look for it.
    if (const AXError failed = ping(application.get()); failed != AXError::success)
        return AXAnswer::failed(failed);
    AccessibleRef found;
    if (const AXError failed = search(application, found); failed != AXError::success)
        return AXAnswer::failed(failed);
    focusedByBus_[bus] = found;
    return AXAnswer{AXError::success, wrap(found)};
}

// search() compares this clock with the deadline. With no clock set, it reports the time as used
// up from the start, so this has to be called before a read that may search.
void AtspiSession::setReadDeadline(std::shared_ptr<const Clock> clock, Clock::TimePoint deadline) {
    deadlineClock_ = std::move(clock);
    readDeadline_ = deadline;
}

// True for roles that merely contain or frame others, and only if the element holds no text
// itself. A focused button or list is taken at its word, which spares the search.
bool AtspiSession::mayStandBesideAField(AtspiAccessible* accessible, uint64_t states) {
    if (AtspiFocusSearch::holdsText(accessible, states))
        return false;
    GError* error = nullptr;
    switch (role(accessible, &error)) {
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_SCROLL_PANE:
    case ATSPI_ROLE_VIEWPORT:
    case ATSPI_ROLE_ROOT_PANE:
    case ATSPI_ROLE_LAYERED_PANE:
    case ATSPI_ROLE_INTERNAL_FRAME:
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DOCUMENT_FRAME:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_CANVAS:
    case ATSPI_ROLE_UNKNOWN:
        // The role alone does not count: if the call failed, the answer is false.
        return classify(error) == AXError::success;
    default:
        g_clear_error(&error);
        return false;
    }
}

// Runs one share of the focus search, bounded by the read deadline. The position reached stays in
// walks_, so a later read continues where this one stopped.
AXError AtspiSession::search(const AccessibleRef& application, AccessibleRef& found) {
    const std::string bus = busNameOf(application.get());
    if (auto known = snapshot_.searches.find(bus); answers() && known != snapshot_.searches.end()) {
        found = known->second;
        return found ? AXError::success : AXError::noValue;
    }
    // One share of a search a read, however often the read asks.
    if (snapshot_.open && snapshot_.searchesGoingOn.count(bus)) {
        found = AccessibleRef();
        return AXError::noValue;
    }
    const AXError failed = AtspiFocusSearch::find(
        application, found, walks_[bus], [this](AtspiAccessible* accessible) { return states(accessible); },
        [this](AtspiAccessible* element, uint64_t states, AtspiAccessible* window) {
            learnt(element, states, window);
        },
        [this] { return !deadlineClock_ || deadlineClock_->now() > readDeadline_; }, timeoutMs_);
    // Nothing left on this level or the next means the walk is complete and can be forgotten.
    // Otherwise the application is marked, and further calls in this read get noValue without
    // searching on.
    if (walks_[bus].level.empty() && walks_[bus].next.empty())
        walks_.erase(bus);
    else if (snapshot_.open)
        snapshot_.searchesGoingOn.insert(bus);
    // Kept only for a finished walk. During an unfinished one, noValue means not found so far, and
    // keeping it would stop the following reads from searching on.
    if (snapshot_.open && (failed == AXError::success || failed == AXError::noValue) && !walks_.count(bus))
        snapshot_.searches[bus] = found;
    return failed;
}

// Called by the search for the elements it visits, so that later questions about them are already
// answered: the window spares windowOf() its walk, and the states serve as a ping. As in ping(),
// confirming comes before storing.
void AtspiSession::learnt(AtspiAccessible* element, uint64_t states, AtspiAccessible* window) {
    if (window)
        rememberWindow(element, AccessibleRef::retain(window));
    if (snapshot_.open) {
        confirmKeptAnswers();
        hold(element);
        snapshot_.answeredStates[element] = states;
    }
}

// Asks the sources in order: our own windows, the remembered process, the window manager, and last
// the connection that reported its window active.
std::optional<int32_t> AtspiSession::frontmostProcess() {
    // One of our own windows took the keyboard (a panel the user clicked into): the window
    // manager names no window active, or still the one typed in before.
    if (ownWindowHoldsKeyboardFocus())
        return int32_t(::getpid());
    // Asked again only when the window manager names another active window.
    if (activeProcess_ && activeWindowWatch_.isActive())
        return activeProcess_;
    if (auto pid = X11Desktop::activeWindowProcess()) {
        activeProcess_ = pid;
        return pid;
    }
    if (activeBus_.empty())
        return std::nullopt;
    return knownProcess(activeBus_);
}

std::optional<RunningApplication> AtspiSession::running(int32_t pid) {
    if (pid <= 0)
        return std::nullopt;
    // Read on each call, as it decides whether the cached entry still describes the same process.
    // An empty result means that the process is gone or unreadable, and its entry is dropped.
    const QByteArray startTime = processStart(pid);
    if (startTime.isEmpty()) {
        applications_.erase(pid);
        return std::nullopt;
    }
    if (auto cached = applications_.find(pid);
        cached != applications_.end() && cached->second.start == startTime)
        return cached->second.application;
    RunningApplication application;
    application.processIdentifier = pid;
    application.bundleIdentifier = ApplicationIdentity::ofProcess(pid);
    // The installed entry's name comes first. Without one, the name of the program file is used:
    // /usr/bin/editor gives the location /usr/bin and the name "editor".
    if (application.bundleIdentifier) {
        if (auto entry = ApplicationIdentity::installedEntry(*application.bundleIdentifier);
            entry && !entry->name.isEmpty())
            application.localizedName = entry->name;
    }
    const QString program = procLink(pid);
    if (!program.isEmpty()) {
        application.bundleLocation = QFileInfo(program).absolutePath();
        if (!application.localizedName)
            application.localizedName = QFileInfo(program).fileName();
    }
    applications_[pid] = CachedApplication{startTime, application};
    return application;
}

// An empty reference gives an empty element. shared_from_this() requires the session to be owned
// by a shared_ptr, so elements cannot be made from its constructor or destructor.
AccessibilityElement AtspiSession::wrap(AccessibleRef accessible, bool isApplication) {
    if (!accessible)
        return {};
    return AccessibilityElement(std::make_shared<AtspiElement>(
        shared_from_this(), isApplication ? AtspiElement::Kind::application : AtspiElement::Kind::object,
        std::move(accessible)));
}

} // namespace corvelle
