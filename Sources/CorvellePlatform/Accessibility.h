#pragma once

#include "CorvellePlatform/Clock.h"
#include "CorvellePlatform/Subscription.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace corvelle {

// How an accessibility request ended. Callers tell apart only cannotComplete (the application
// did not answer within the messaging time-out); every other failure means "absent".
enum class AXError {
    success,
    failure,
    illegalArgument,
    invalidElement,
    cannotComplete,
    attributeUnsupported,
    parameterizedAttributeUnsupported,
    noValue,
    notImplemented,
    apiDisabled,
};

// A range of text in UTF-16 code units of an element's value.
struct AXRange {
    int64_t location = 0;
    int64_t length = 0;
    bool operator==(const AXRange&) const = default;
};

// An opaque position in an element's text, handed out and measured by the element itself;
// two markers are the same when their bytes are.
struct AXTextMarker {
    QByteArray data;
    bool operator==(const AXTextMarker&) const = default;
};

// A range between two markers; it can be made locally from any two markers.
struct AXTextMarkerRange {
    AXTextMarker start;
    AXTextMarker end;
    bool operator==(const AXTextMarkerRange&) const = default;
};

struct AXValue;
struct AXAnswer;

// A user-interface element of some application (an application, a window, a text field), or
// the system-wide element. A value type: copies refer to the same element. Every request is a
// synchronous message to the element's process, bounded by the messaging time-out; a null
// element answers invalidElement to everything. Main thread only.
class AccessibilityElement {
public:
    // What a platform implements for its elements.
    class Backend {
    public:
        virtual ~Backend() = default;
        // The platform's own equality: the same element, whoever handed it out.
        virtual bool isEqual(const Backend& other) const = 0;
        virtual AXAnswer attribute(const QString& name) const = 0;
        virtual AXAnswer parameterizedAttribute(const QString& name, const AXValue& parameter) const = 0;
        virtual AXAnswer isAttributeSettable(const QString& name) const = 0;
        virtual AXError setAttribute(const QString& name, const AXValue& value) const = 0;
        virtual AXError attributeNames(QStringList& names) const = 0;
        virtual AXError parameterizedAttributeNames(QStringList& names) const = 0;
        virtual std::optional<int32_t> processIdentifier() const = 0;
        virtual AXError setMessagingTimeout(double seconds) const = 0;
    };

    AccessibilityElement() = default;
    explicit AccessibilityElement(std::shared_ptr<const Backend> backend) : backend_(std::move(backend)) {}

    bool isNull() const { return !backend_; }
    explicit operator bool() const { return bool(backend_); }
    bool operator==(const AccessibilityElement& other) const;

    AXAnswer attribute(const QString& name) const;
    AXAnswer parameterizedAttribute(const QString& name, const AXValue& parameter) const;
    // The answer holds a bool when it succeeded.
    AXAnswer isAttributeSettable(const QString& name) const;
    AXError setAttribute(const QString& name, const AXValue& value) const;
    AXError attributeNames(QStringList& names) const;
    AXError parameterizedAttributeNames(QStringList& names) const;
    // Nothing when the platform cannot say which process the element belongs to.
    std::optional<int32_t> processIdentifier() const;
    AXError setMessagingTimeout(double seconds) const;

    const Backend* backend() const { return backend_.get(); }

private:
    std::shared_ptr<const Backend> backend_;
};

// An attribute's value: nothing, a truth value, a number, a text, a range, a point, a size, a
// rectangle (accessibility space: origin at the top left of the primary screen, y downwards,
// in points), an element, a text marker, a marker range, or a list of markers.
struct AXValue
    : std::variant<std::monostate, bool, int64_t, double, QString, AXRange, QPointF, QSizeF, QRectF,
                   AccessibilityElement, AXTextMarker, AXTextMarkerRange, std::vector<AXTextMarker>> {
    using variant::variant;
    AXValue() = default;

    bool isEmpty() const { return std::holds_alternative<std::monostate>(*this); }
    template <typename T> const T* as() const { return std::get_if<T>(this); }
    // The value as a whole number when it is one (a number with no fraction counts).
    std::optional<int64_t> integer() const;
};

// The outcome of a read: the error, and the value when it succeeded.
struct AXAnswer {
    AXError error = AXError::success;
    AXValue value;

    static AXAnswer failed(AXError error) { return AXAnswer{error, {}}; }
    bool ok() const { return error == AXError::success; }
};

// Receives the notifications added to it for the elements of one application process. The
// callback runs on the main thread from the event loop, never inside the calls below; it stops
// when the observer is destroyed.
class AccessibilityObserver {
public:
    using Callback = std::function<void(const AccessibilityElement& element, const QString& notification)>;

    virtual ~AccessibilityObserver() = default;
    virtual AXError addNotification(const AccessibilityElement& element, const QString& notification) = 0;
    virtual AXError removeNotification(const AccessibilityElement& element, const QString& notification) = 0;
};

// A running application as the workspace knows it.
struct RunningApplication {
    int32_t processIdentifier = 0;
    // The application identifier (on Linux its desktop entry id, ApplicationIdentity.h).
    std::optional<QString> bundleIdentifier;
    std::optional<QString> localizedName;
    // The folder the application's program lives in, when known.
    std::optional<QString> bundleLocation;
    bool operator==(const RunningApplication&) const = default;
};

// Where the desktop sends the keys now: the window holding the keyboard focus and the window the
// window manager names active (0 while none is). Two equal answers mean neither moved in between.
struct KeyboardFocus {
    quint64 focusWindow = 0;
    quint64 activeWindow = 0;
    bool operator==(const KeyboardFocus&) const = default;
};

// The operating system's accessibility service: elements of other applications, their
// attributes and parameterised attributes (keyed by the names the text-access code uses, such
// as "AXValue" or "AXBoundsForRange"), observers of their notifications, the messaging
// time-out. Whether this process may use it is AccessibilityTrust's. It also answers which application is
// frontmost and tells when applications are activated or terminate. Main thread only.
class Accessibility {
public:
    using ApplicationHandler = std::function<void(const std::optional<RunningApplication>& application)>;

    virtual ~Accessibility() = default;

    // The element standing for the whole desktop: its "AXFocusedUIElement" is the focused
    // element of any application.
    virtual AccessibilityElement systemWide() = 0;
    // The element of the application with this process; a null element when there is none.
    virtual AccessibilityElement application(int32_t processIdentifier) = 0;
    // An observer for the elements of one process, or nothing when none can be made.
    virtual std::unique_ptr<AccessibilityObserver>
    createObserver(int32_t processIdentifier, AccessibilityObserver::Callback callback) = 0;

    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    virtual std::optional<RunningApplication> runningApplication(int32_t processIdentifier) = 0;
    virtual int32_t currentProcessIdentifier() = 0;
    // Where the keyboard goes now; nothing when the desktop cannot tell.
    virtual std::optional<KeyboardFocus> keyboardFocus() { return std::nullopt; }
    // Calls didActivate with each application that becomes frontmost (nothing when it cannot be
    // told) and didTerminate with each application that quits, on the main thread, while the
    // subscription lives.
    virtual Subscription observeApplications(ApplicationHandler didActivate,
                                             ApplicationHandler didTerminate) = 0;
    // The read of the focus that begins should be done by `deadline` on `clock`: work of unknown
    // length in it (looking for a focused element that was never announced) stops there and goes
    // on with the next read. Holds until the next call; a service without such work ignores it.
    virtual void setReadDeadline(std::shared_ptr<const Clock> clock, Clock::TimePoint deadline) {
        (void)clock;
        (void)deadline;
    }
};

} // namespace corvelle
