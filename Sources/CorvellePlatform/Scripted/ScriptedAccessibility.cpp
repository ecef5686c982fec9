/*
 * Answers accessibility calls from state that a test sets up, and records what was asked. An
 * element is a thin handle on a shared ScriptedElementState; its attribute calls go through
 * receive(), which logs the message with the service, may move the manual clock on, and only then
 * reads the scripted failure. Observers share their records with the service, and posting walks
 * those records and runs the callbacks before it returns. Elements and subscriptions may outlive
 * the service, so they test a weak pointer before touching it.
 */
#include "CorvellePlatform/Scripted/ScriptedAccessibility.h"

namespace corvelle {

namespace {

// Holds no answers of its own, so a change to the state shows at once in handles given out
// earlier.
class ScriptedElement final : public AccessibilityElement::Backend {
public:
    ScriptedElement(std::shared_ptr<ScriptedElementState> state, ScriptedAccessibility* service,
                    std::weak_ptr<bool> serviceAlive)
        : state_(std::move(state)), service_(service), serviceAlive_(std::move(serviceAlive)) {}

    const ScriptedElementState* state() const { return state_.get(); }

    bool isEqual(const Backend& other) const override {
        // Identity is the shared state and not the handle: two handles made from one state are
        // equal, two states with the same attributes are not. A backend of another type gives a
        // null cast and compares unequal.
        const auto* element = dynamic_cast<const ScriptedElement*>(&other);
        return element && element->state_ == state_;
    }

    AXAnswer attribute(const QString& name) const override {
        if (auto failed = receive(name))
            return AXAnswer::failed(*failed);
        // Looked up after receive(), because the delay may run clock callbacks that change the
        // attributes. With a delay of 200 ms and a callback due at 100 ms that sets AXValue, this
        // read returns the new value.
        const auto found = state_->attributes.find(name);
        if (found == state_->attributes.end())
            return AXAnswer::failed(AXError::attributeUnsupported);
        return found->second;
    }
    AXAnswer parameterizedAttribute(const QString& name, const AXValue& parameter) const override {
        if (auto failed = receive(name))
            return AXAnswer::failed(*failed);
        if (!state_->parameterized)
            return AXAnswer::failed(AXError::parameterizedAttributeUnsupported);
        return state_->parameterized(name, parameter);
    }
    AXAnswer isAttributeSettable(const QString& name) const override {
        if (auto failed = receive("settable " + name))
            return AXAnswer::failed(*failed);
        const auto found = state_->settable.find(name);
        // A missing entry and an entry of false give the same answer: success, with the value
        // false.
        return AXAnswer{AXError::success, found != state_->settable.end() && found->second};
    }
    AXError setAttribute(const QString& name, const AXValue& value) const override {
        if (auto failed = receive("set " + name))
            return *failed;
        // A refused write is logged as a message but does not reach `writes`, and `attributes`
        // stays as it was.
        const auto found = state_->settable.find(name);
        if (found == state_->settable.end() || !found->second)
            return AXError::attributeUnsupported;
        state_->writes.emplace_back(name, value);
        // The write replaces the whole stored answer, so an attribute scripted to fail reads back
        // successfully afterwards. With applyWrites off, the write is recorded and reads keep
        // giving the old answer.
        if (state_->applyWrites)
            state_->attributes[name] = AXAnswer{AXError::success, value};
        return AXError::success;
    }
    AXError attributeNames(QStringList& names) const override {
        if (auto failed = receive("attributeNames"))
            return *failed;
        if (state_->attributeNames) {
            names = *state_->attributeNames;
        } else {
            // The keys come in the map's sorted order and include attributes whose scripted answer
            // is an error.
            for (const auto& [name, answer] : state_->attributes)
                names << name;
        }
        return AXError::success;
    }
    AXError parameterizedAttributeNames(QStringList& names) const override {
        if (auto failed = receive("parameterizedAttributeNames"))
            return *failed;
        names = state_->parameterizedNames;
        return AXError::success;
    }
    // This and setMessagingTimeout() bypass receive(): they are not logged, cost no delay and
    // ignore `failure`.
    std::optional<int32_t> processIdentifier() const override { return state_->processIdentifier; }
    AXError setMessagingTimeout(double seconds) const override {
        state_->messagingTimeout = seconds;
        return AXError::success;
    }

private:
    // Returns the error that the caller must pass on, or nothing when it may go on to answer.
    // `failure` is read after the message is noted, so a failing element still logs and still
    // takes its delay, and a callback run during that delay can set or clear the failure.
    std::optional<AXError> receive(const QString& name) const {
        // The service holds the one owning pointer, so this expires with the service. The element
        // then still answers from its state, but nothing is logged and no time passes.
        if (!serviceAlive_.expired())
            service_->noteMessage(*state_, name);
        return state_->failure;
    }

    std::shared_ptr<ScriptedElementState> state_;
    ScriptedAccessibility* service_;
    std::weak_ptr<bool> serviceAlive_;
};

} // namespace

class ScriptedAccessibility::Observer final : public AccessibilityObserver {
public:
    explicit Observer(std::shared_ptr<ScriptedObserverRecord> record) : record_(std::move(record)) {}
    // The record stays in the service's lists; this flag is what stops further deliveries to it.
    ~Observer() override { record_->alive = false; }

    AXError addNotification(const AccessibilityElement& element, const QString& notification) override {
        // Registering the same pair again succeeds without a second entry, so one post() does not
        // call the observer twice.
        for (const auto& [registered, name] : record_->registrations)
            if (name == notification && registered == element)
                return AXError::success;
        record_->registrations.emplace_back(element, notification);
        return AXError::success;
    }
    AXError removeNotification(const AccessibilityElement& element, const QString& notification) override {
        const auto before = record_->registrations.size();
        std::erase_if(record_->registrations, [&](const auto& registration) {
            return registration.second == notification && registration.first == element;
        });
        // Fails when nothing matched, such as on a second removal of the same pair.
        return record_->registrations.size() < before ? AXError::success : AXError::failure;
    }

private:
    std::shared_ptr<ScriptedObserverRecord> record_;
};

ScriptedAccessibility::ScriptedAccessibility(ManualClock* clock)
    : clock_(clock), systemWide_(std::make_shared<ScriptedElementState>()) {}

ScriptedAccessibility::~ScriptedAccessibility() {
    *alive_ = false;
}

void ScriptedAccessibility::noteMessage(ScriptedElementState& state, const QString& name) {
    state.received.push_back(name);
    // Logged before the clock moves, so messages sent by callbacks during the delay come later in
    // the list. The bare pointer does not keep the state alive.
    messages_.emplace_back(&state, name);
    // Without a clock, a scripted delay has no effect.
    if (clock_ && state.delay > Clock::Duration::zero())
        clock_->advance(state.delay);
}

std::shared_ptr<ScriptedElementState>
ScriptedAccessibility::makeElement(std::optional<int32_t> processIdentifier) {
    auto state = std::make_shared<ScriptedElementState>();
    state->processIdentifier = processIdentifier;
    return state;
}

AccessibilityElement ScriptedAccessibility::element(const std::shared_ptr<ScriptedElementState>& state) {
    if (!state)
        return {};
    return AccessibilityElement(std::make_shared<ScriptedElement>(state, this, alive_));
}

std::shared_ptr<ScriptedElementState>
ScriptedAccessibility::addApplication(const RunningApplication& application) {
    auto state = makeElement(application.processIdentifier);
    state->set("AXRole", QStringLiteral("AXApplication"));
    // Adding a process id again replaces its entry with a fresh state. Elements made from the
    // earlier state keep working but no longer equal the one application() returns.
    applications_[application.processIdentifier] = Application{application, state};
    return state;
}

std::shared_ptr<ScriptedElementState>
ScriptedAccessibility::applicationState(int32_t processIdentifier) const {
    const auto found = applications_.find(processIdentifier);
    return found == applications_.end() ? nullptr : found->second.element;
}

AccessibilityElement ScriptedAccessibility::application(int32_t processIdentifier) {
    // An unknown process id gives a null state, which element() turns into a default-constructed
    // element.
    return element(applicationState(processIdentifier));
}

std::unique_ptr<AccessibilityObserver>
ScriptedAccessibility::createObserver(int32_t processIdentifier, AccessibilityObserver::Callback callback) {
    if (std::find(refusedObservers_.begin(), refusedObservers_.end(), processIdentifier) !=
        refusedObservers_.end())
        return nullptr;
    auto record = std::make_shared<ScriptedObserverRecord>();
    record->processIdentifier = processIdentifier;
    observerRecords_.push_back(record);
    // The record is shared by this list, observerRecords_ and the observer, so a test can still
    // inspect it after the observer is destroyed.
    callbacks_.emplace_back(record, std::move(callback));
    return std::make_unique<Observer>(record);
}

std::optional<RunningApplication> ScriptedAccessibility::frontmostApplication() {
    if (!frontmost_)
        return std::nullopt;
    return runningApplication(*frontmost_);
}

std::optional<RunningApplication> ScriptedAccessibility::runningApplication(int32_t processIdentifier) {
    const auto found = applications_.find(processIdentifier);
    if (found == applications_.end())
        return std::nullopt;
    return found->second.info;
}

Subscription ScriptedAccessibility::observeApplications(ApplicationHandler didActivate,
                                                        ApplicationHandler didTerminate) {
    // Identifies the watch for removal, since its position in the vector shifts when earlier ones
    // are erased.
    const uint64_t id = nextWatch_++;
    watches_.push_back(Watch{id, std::move(didActivate), std::move(didTerminate)});
    std::weak_ptr<bool> alive = alive_;
    return Subscription([this, alive, id] {
        if (!alive.expired())
            std::erase_if(watches_, [id](const Watch& watch) { return watch.id == id; });
    });
}

void ScriptedAccessibility::activate(std::optional<int32_t> processIdentifier) {
    // Set before the handlers run, so frontmostApplication() already agrees with what they are
    // told. An id that was never added is stored too, but the handlers then receive nothing.
    frontmost_ = processIdentifier;
    const auto application = processIdentifier ? runningApplication(*processIdentifier) : std::nullopt;
    // A copy, because a handler may subscribe or unsubscribe. A watch removed during the loop is
    // still called in this round.
    const auto watches = watches_;
    for (const auto& watch : watches)
        if (watch.didActivate)
            watch.didActivate(application);
}

void ScriptedAccessibility::terminate(int32_t processIdentifier) {
    // Taken before the erase, because the handlers receive the details of an application that
    // lookups no longer find.
    const auto application = runningApplication(processIdentifier);
    applications_.erase(processIdentifier);
    if (frontmost_ == processIdentifier)
        frontmost_.reset();
    // An unknown process id tells nobody, though it has already been cleared as frontmost.
    if (!application)
        return;
    const auto watches = watches_;
    for (const auto& watch : watches)
        if (watch.didTerminate)
            watch.didTerminate(application);
}

int ScriptedAccessibility::post(const AccessibilityElement& element, const QString& notification) {
    int delivered = 0;
    // Copied so that a callback may create observers; those wait for the next post. `alive` is
    // read through the shared record, so an observer destroyed by an earlier callback is skipped.
    const auto callbacks = callbacks_;
    for (const auto& [record, callback] : callbacks) {
        if (!record->alive)
            continue;
        // Copied when this observer's turn comes: its callback may change its own registrations,
        // while changes made by earlier observers' callbacks already count.
        const auto registrations = record->registrations;
        for (const auto& [registered, name] : registrations) {
            if (name == notification && registered == element && record->alive && callback) {
                callback(element, notification);
                ++delivered;
            }
        }
    }
    return delivered;
}

int ScriptedAccessibility::postToApplication(int32_t processIdentifier, const QString& notification,
                                             const AccessibilityElement& element) {
    int delivered = 0;
    const auto callbacks = callbacks_;
    for (const auto& [record, callback] : callbacks) {
        if (!record->alive || record->processIdentifier != processIdentifier)
            continue;
        const auto registrations = record->registrations;
        for (const auto& [registered, name] : registrations) {
            // Matches by process id, not by element: one observer with the notification registered
            // on two elements of the process is called twice, and the result is 2.
            if (name == notification && registered.processIdentifier() == processIdentifier &&
                record->alive && callback) {
                // An empty `element` means the callback names the element that was registered.
                callback(element ? element : registered, notification);
                ++delivered;
            }
        }
    }
    return delivered;
}

int ScriptedAccessibility::liveObserverCount() const {
    int count = 0;
    // Records of destroyed observers remain in the list: three created and one destroyed counts 2.
    for (const auto& record : observerRecords_)
        count += record->alive ? 1 : 0;
    return count;
}

} // namespace corvelle
