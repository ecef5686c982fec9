#include "CorvellePlatform/Linux/AtspiAccessibility.h"

#include "CorvellePlatform/ApplicationIdentity.h"
#include "CorvellePlatform/Linux/DesktopCoordinates.h"
#include "CorvellePlatform/Linux/X11Desktop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <atspi/atspi.h>
#include <deque>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace corvelle {

Q_LOGGING_CATEGORY(atspiLog, "corvelle.accessibility")

namespace {

// An owned reference to a GObject.
template <typename T> class GRef {
public:
    GRef() = default;
    // Takes over a reference the caller owns.
    static GRef adopt(T* object) {
        GRef ref;
        ref.object_ = object;
        return ref;
    }
    // Adds a reference of its own.
    static GRef retain(T* object) {
        if (object)
            g_object_ref(object);
        return adopt(object);
    }
    GRef(const GRef& other) : object_(other.object_) {
        if (object_)
            g_object_ref(object_);
    }
    GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GRef& operator=(GRef other) {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GRef() {
        if (object_)
            g_object_unref(object_);
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

using AccessibleRef = GRef<AtspiAccessible>;

std::string busNameOf(AtspiAccessible* accessible) {
    const auto* object = reinterpret_cast<const AtspiObject*>(accessible);
    return object && object->app && object->app->bus_name ? object->app->bus_name : std::string();
}

std::string pathOf(AtspiAccessible* accessible) {
    const auto* object = reinterpret_cast<const AtspiObject*>(accessible);
    return object && object->path ? object->path : std::string();
}

bool sameAccessible(AtspiAccessible* a, AtspiAccessible* b) {
    if (a == b)
        return true;
    return a && b && busNameOf(a) == busNameOf(b) && pathOf(a) == pathOf(b);
}

// libatspi reports every failed call as an IPC error; only its words tell a time-out (its own
// "timeout from dbind" or D-Bus's NoReply) from an application that is gone.
AXError classify(GError* error) {
    if (!error)
        return AXError::success;
    const QString message = QString::fromUtf8(error->message ? error->message : "");
    g_error_free(error);
    if (message.contains(QLatin1String("timeout"), Qt::CaseInsensitive) ||
        message.contains(QLatin1String("NoReply")) ||
        message.contains(QLatin1String("Did not receive a reply")))
        return AXError::cannotComplete;
    if (message.contains(QLatin1String("ServiceUnknown")) ||
        message.contains(QLatin1String("UnknownObject")) || message.contains(QLatin1String("does not exist")))
        return AXError::invalidElement;
    return AXError::failure;
}

QString fromUtf8(gchar* text) {
    QString result = QString::fromUtf8(text ? text : "");
    g_free(text);
    return result;
}

// Takes over what an extents call gave: the rectangle in accessibility space, or why there is none.
AXAnswer screenRect(AtspiRect* rect, GError* error) {
    if (const AXError failed = classify(error); failed != AXError::success) {
        g_free(rect);
        return AXAnswer::failed(failed);
    }
    if (!rect)
        return AXAnswer::failed(AXError::noValue);
    const QRectF result =
        DesktopCoordinates::toAccessibilitySpace(QRect(rect->x, rect->y, rect->width, rect->height));
    g_free(rect);
    return AXAnswer{AXError::success, result};
}

// Offsets: AT-SPI counts characters, which GTK takes as code points and Qt as UTF-16 code
// units. The two only differ in texts with characters beyond the Basic Multilingual Plane.
bool hasSurrogates(const QString& text) {
    for (QChar c : text)
        if (c.isSurrogate())
            return true;
    return false;
}

int64_t toUtf16(const QString& text, int64_t characters, bool countsUtf16) {
    if (characters <= 0)
        return 0;
    if (countsUtf16)
        return std::min<int64_t>(characters, text.size());
    int64_t units = 0;
    for (int64_t i = 0; i < characters && units < text.size(); ++i)
        units +=
            (text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate())
                ? 2
                : 1;
    return units;
}

int toCharacters(const QString& text, int64_t units, bool countsUtf16) {
    if (units <= 0)
        return 0;
    if (countsUtf16)
        return int(std::min<int64_t>(units, INT32_MAX));
    int characters = 0;
    for (int64_t i = 0; i < units && i < text.size(); ++characters)
        i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
    return characters + int(std::max<int64_t>(0, units - text.size()));
}

// AT-SPI roles in the text-access code's terms. Roles not listed are "AXUnknown".
QString roleName(AtspiRole role, bool multiLine) {
    switch (role) {
    case ATSPI_ROLE_TEXT:
        return multiLine ? QStringLiteral("AXTextArea") : QStringLiteral("AXTextField");
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_SPIN_BUTTON:
        return QStringLiteral("AXTextField");
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_PARAGRAPH:
        return QStringLiteral("AXTextArea");
    case ATSPI_ROLE_COMBO_BOX:
        return QStringLiteral("AXComboBox");
    case ATSPI_ROLE_APPLICATION:
        return QStringLiteral("AXApplication");
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
        return QStringLiteral("AXWindow");
    case ATSPI_ROLE_PUSH_BUTTON:
        return QStringLiteral("AXButton");
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
        return QStringLiteral("AXStaticText");
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_FRAME:
        return QStringLiteral("AXWebArea");
    case ATSPI_ROLE_TERMINAL:
        return QStringLiteral("AXTerminal");
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_SECTION:
        return QStringLiteral("AXGroup");
    default:
        return QStringLiteral("AXUnknown");
    }
}

const QString kFocusedUIElement = QStringLiteral("AXFocusedUIElement");
const QString kRole = QStringLiteral("AXRole");
const QString kSubrole = QStringLiteral("AXSubrole");
const QString kTitle = QStringLiteral("AXTitle");
const QString kFocused = QStringLiteral("AXFocused");
const QString kValue = QStringLiteral("AXValue");
const QString kNumberOfCharacters = QStringLiteral("AXNumberOfCharacters");
const QString kSelectedText = QStringLiteral("AXSelectedText");
const QString kSelectedTextRange = QStringLiteral("AXSelectedTextRange");
const QString kPosition = QStringLiteral("AXPosition");
const QString kSize = QStringLiteral("AXSize");
const QString kBoundsForRange = QStringLiteral("AXBoundsForRange");
const QString kStringForRange = QStringLiteral("AXStringForRange");

struct QueuedEvent {
    enum class Kind { atspi, nameLost };
    Kind kind = Kind::atspi;
    std::string type;
    int detail1 = 0;
    AccessibleRef source;
    std::string busName;
};

QString procLink(int32_t pid) {
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

// The start time of a process, which tells a reused process identifier from the old process.
QByteArray processStart(int32_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const auto close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields[19] : QByteArray();
}

} // namespace

class AtspiObserver;

struct AtspiAccessibility::Session : std::enable_shared_from_this<AtspiAccessibility::Session> {
    bool started = false;
    bool usable = false;
    int timeoutMs = 250;
    AtspiEventListener* listener = nullptr;
    bool watchingChanges = false;
    DBusConnection* bus = nullptr;
    QObject context;
    std::deque<QueuedEvent> queue;
    bool deliveryScheduled = false;

    std::map<std::string, AccessibleRef> focusedByBus;
    AccessibleRef lastFocused;
    std::string activeBus;
    std::map<std::string, int32_t> pidByBus;
    std::map<std::string, bool> countsUtf16ByBus;
    std::optional<int32_t> lastActivatedPid;
    std::vector<AtspiObserver*> observers;
    struct ApplicationWatch {
        uint64_t id;
        ApplicationHandler didActivate;
        ApplicationHandler didTerminate;
    };
    std::vector<ApplicationWatch> applicationWatches;
    uint64_t nextWatchID = 1;
    struct CachedApplication {
        QByteArray start;
        qint64 readAt = 0;
        RunningApplication application;
    };
    std::map<int32_t, CachedApplication> applications;
    // Each application's root element, found once: finding it asks every application on the bus.
    std::map<int32_t, AccessibleRef> applicationByPid;

    // One read of the focused field asks the same element the same questions several times, each a
    // round trip to the application, and the focus is read every 0.75 s even while nothing happens.
    // A read begins with frontmostApplication(); until the event loop is entered again, an event
    // arrives or anything is written, the element's role, states, text and extents are asked once.
    struct Snapshot {
        bool open = false;
        std::vector<AccessibleRef> held; // keeps the keys alive, so that no address is reused
        std::map<AtspiAccessible*, AtspiRole> roles;
        std::map<AtspiAccessible*, GRef<AtspiStateSet>> states;
        std::map<AtspiAccessible*, QString> texts;
        std::map<AtspiAccessible*, AtspiRect> extents;
    } snapshot;
    QMetaObject::Connection snapshotEnd;
    void openSnapshot();
    void closeSnapshot();
    void hold(AtspiAccessible* accessible);
    AtspiRole role(AtspiAccessible* accessible, GError** error);
    GRef<AtspiStateSet> states(AtspiAccessible* accessible);
    QString text(AtspiAccessible* accessible, AtspiText* text, GError** error);
    AtspiRect* extents(AtspiAccessible* accessible, AtspiComponent* component, GError** error);
    // The window manager's active window: an application that starts up may activate its window
    // before its accessibility events reach the bus, so activations are also taken from here.
    Subscription activeWindowWatch;

    ~Session();
    bool start();
    void setWatchingChanges(bool on);
    void enqueue(QueuedEvent event);
    void deliver();
    void handle(const QueuedEvent& event);
    std::optional<int32_t> processOf(AtspiAccessible* accessible);
    AccessibleRef applicationOf(int32_t pid);
    bool countsUtf16(AtspiAccessible* accessible, AtspiText* text, const QString& value);
    void announceActivation(int32_t pid);
    AXAnswer focusedElementOf(const AccessibleRef& application);
    std::optional<RunningApplication> running(int32_t pid);
    std::optional<int32_t> frontmostProcess();
    AccessibilityElement wrap(AccessibleRef accessible, bool isApplication = false);

    static void onEvent(AtspiEvent* event, void* data);
    static DBusHandlerResult onBusMessage(DBusConnection*, DBusMessage* message, void* data);
};

// ---------------------------------------------------------------------------------------------
// Elements

class AtspiElement final : public AccessibilityElement::Backend {
public:
    enum class Kind { systemWide, application, object };

    AtspiElement(std::shared_ptr<AtspiAccessibility::Session> session, Kind kind, AccessibleRef accessible)
        : session_(std::move(session)), kind_(kind), accessible_(std::move(accessible)) {}

    Kind kind() const { return kind_; }
    AtspiAccessible* accessible() const { return accessible_.get(); }

    bool isEqual(const Backend& other) const override {
        const auto* element = dynamic_cast<const AtspiElement*>(&other);
        if (!element || element->kind_ == Kind::systemWide || kind_ == Kind::systemWide)
            return element && element->kind_ == kind_;
        return sameAccessible(accessible_.get(), element->accessible_.get());
    }

    AXAnswer attribute(const QString& name) const override;
    AXAnswer parameterizedAttribute(const QString& name, const AXValue& parameter) const override;
    AXAnswer isAttributeSettable(const QString& name) const override;
    AXError setAttribute(const QString& name, const AXValue& value) const override;
    AXError attributeNames(QStringList& names) const override;
    AXError parameterizedAttributeNames(QStringList& names) const override;
    std::optional<int32_t> processIdentifier() const override {
        if (kind_ == Kind::systemWide)
            return std::nullopt;
        return session_->processOf(accessible_.get());
    }
    AXError setMessagingTimeout(double seconds) const override {
        if (!(seconds > 0))
            return AXError::illegalArgument;
        session_->timeoutMs = std::max(1, int(seconds * 1000));
        atspi_set_timeout(session_->timeoutMs, session_->timeoutMs);
        return AXError::success;
    }

private:
    GRef<AtspiText> text() const {
        return GRef<AtspiText>::adopt(atspi_accessible_get_text_iface(accessible()));
    }
    GRef<AtspiEditableText> editableText() const {
        return GRef<AtspiEditableText>::adopt(atspi_accessible_get_editable_text_iface(accessible()));
    }
    bool hasState(AtspiStateType state) const {
        GRef<AtspiStateSet> states = session_->states(accessible());
        return states && atspi_state_set_contains(states.get(), state);
    }
    // The whole text and how the element counts its offsets.
    AXError value(AtspiText* text, QString& result, bool& countsUtf16) const {
        GError* error = nullptr;
        result = session_->text(accessible(), text, &error);
        if (const AXError failed = classify(error); failed != AXError::success)
            return failed;
        countsUtf16 = session_->countsUtf16(accessible(), text, result);
        return AXError::success;
    }
    AXError selection(AtspiText* text, const QString& value, bool countsUtf16, AXRange& range) const;
    AXAnswer bounds(const AXRange& range) const;
    AXAnswer title() const {
        GError* error = nullptr;
        QString name = fromUtf8(atspi_accessible_get_name(accessible(), &error));
        if (const AXError failed = classify(error); failed != AXError::success)
            return AXAnswer::failed(failed);
        return AXAnswer{AXError::success, name};
    }
    // Whether the element still answers (its role is the cheapest question).
    AXError reachable() const {
        GError* error = nullptr;
        session_->role(accessible(), &error);
        return classify(error);
    }

    std::shared_ptr<AtspiAccessibility::Session> session_;
    Kind kind_;
    AccessibleRef accessible_;
};

AXError AtspiElement::selection(AtspiText* text, const QString& value, bool countsUtf16,
                                AXRange& range) const {
    GError* error = nullptr;
    const int selections = atspi_text_get_n_selections(text, &error);
    if (const AXError failed = classify(error); failed != AXError::success)
        return failed;
    if (selections > 0) {
        AtspiRange* selected = atspi_text_get_selection(text, 0, &error);
        if (const AXError failed = classify(error); failed != AXError::success)
            return failed;
        if (selected) {
            const int64_t start =
                toUtf16(value, std::min(selected->start_offset, selected->end_offset), countsUtf16);
            const int64_t end =
                toUtf16(value, std::max(selected->start_offset, selected->end_offset), countsUtf16);
            g_free(selected);
            range = AXRange{start, end - start};
            return AXError::success;
        }
    }
    const int caret = atspi_text_get_caret_offset(text, &error);
    if (const AXError failed = classify(error); failed != AXError::success)
        return failed;
    if (caret < 0)
        return AXError::noValue;
    range = AXRange{toUtf16(value, caret, countsUtf16), 0};
    return AXError::success;
}

AXAnswer AtspiElement::bounds(const AXRange& range) const {
    auto textInterface = text();
    if (!textInterface)
        return AXAnswer::failed(AXError::parameterizedAttributeUnsupported);
    QString content;
    bool countsUtf16 = true;
    if (const AXError failed = value(textInterface.get(), content, countsUtf16); failed != AXError::success)
        return AXAnswer::failed(failed);
    if (range.location < 0 || range.length < 0 || range.location + range.length > content.size())
        return AXAnswer::failed(AXError::illegalArgument);
    const int start = toCharacters(content, range.location, countsUtf16);
    GError* error = nullptr;
    AtspiRect* rect = nullptr;
    if (range.length == 0) {
        // The left edge of the character at the location: where a caret there stands.
        rect = atspi_text_get_character_extents(textInterface.get(), start, ATSPI_COORD_TYPE_SCREEN, &error);
        if (rect)
            rect->width = 0;
    } else {
        const int end = toCharacters(content, range.location + range.length, countsUtf16);
        if (end - start <= 8) {
            // A few characters (one user-perceived character, mostly): the union of their own
            // boxes. Toolkits disagree on whether a range's end is inclusive (Qt counts it in).
            QRect united;
            for (int offset = start; offset < end && !error; ++offset) {
                AtspiRect* box = atspi_text_get_character_extents(textInterface.get(), offset,
                                                                  ATSPI_COORD_TYPE_SCREEN, &error);
                if (box && box->height > 0 && !(box->x == 0 && box->y == 0 && box->width == 0)) {
                    const QRect part(box->x, box->y, std::max(box->width, 0), box->height);
                    united = united.isNull() ? part : united.united(part);
                }
                g_free(box);
            }
            if (!error && !united.isNull()) {
                rect = g_new0(AtspiRect, 1);
                rect->x = united.x();
                rect->y = united.y();
                rect->width = united.width();
                rect->height = united.height();
            }
        } else {
            rect = atspi_text_get_range_extents(textInterface.get(), start, end, ATSPI_COORD_TYPE_SCREEN,
                                                &error);
        }
    }
    return screenRect(rect, error);
}

AXAnswer AtspiElement::attribute(const QString& name) const {
    if (kind_ == Kind::systemWide) {
        if (name != kFocusedUIElement)
            return AXAnswer::failed(AXError::attributeUnsupported);
        if (auto pid = session_->frontmostProcess()) {
            if (auto application = session_->applicationOf(*pid))
                return session_->focusedElementOf(application);
            return AXAnswer::failed(AXError::noValue);
        }
        if (!session_->lastFocused)
            return AXAnswer::failed(AXError::noValue);
        return session_->focusedElementOf(AccessibleRef());
    }
    if (kind_ == Kind::application) {
        if (name == kFocusedUIElement)
            return session_->focusedElementOf(accessible_);
        if (name == kRole)
            return AXAnswer{AXError::success, QStringLiteral("AXApplication")};
        if (name == kTitle)
            return title();
        return AXAnswer::failed(AXError::attributeUnsupported);
    }

    if (name == kRole || name == kSubrole) {
        GError* error = nullptr;
        const AtspiRole role = session_->role(accessible(), &error);
        if (const AXError failed = classify(error); failed != AXError::success)
            return AXAnswer::failed(failed);
        if (name == kSubrole) {
            if (role == ATSPI_ROLE_PASSWORD_TEXT)
                return AXAnswer{AXError::success, QStringLiteral("AXSecureTextField")};
            return AXAnswer::failed(AXError::noValue);
        }
        const bool multiLine = role == ATSPI_ROLE_TEXT && hasState(ATSPI_STATE_MULTI_LINE);
        return AXAnswer{AXError::success, roleName(role, multiLine)};
    }
    if (name == kTitle)
        return title();
    if (name == kFocused)
        return AXAnswer{AXError::success, hasState(ATSPI_STATE_FOCUSED)};
    if (name == kPosition || name == kSize) {
        auto component = GRef<AtspiComponent>::adopt(atspi_accessible_get_component_iface(accessible()));
        if (!component)
            return AXAnswer::failed(AXError::attributeUnsupported);
        GError* error = nullptr;
        AtspiRect* rect = session_->extents(accessible(), component.get(), &error);
        const AXAnswer frame = screenRect(rect, error);
        if (!frame.ok())
            return frame;
        if (name == kPosition)
            return AXAnswer{AXError::success, frame.value.as<QRectF>()->topLeft()};
        return AXAnswer{AXError::success, frame.value.as<QRectF>()->size()};
    }
    if (name == kValue || name == kNumberOfCharacters || name == kSelectedText ||
        name == kSelectedTextRange) {
        auto textInterface = text();
        if (!textInterface)
            return AXAnswer::failed(AXError::attributeUnsupported);
        QString content;
        bool countsUtf16 = true;
        if (const AXError failed = value(textInterface.get(), content, countsUtf16);
            failed != AXError::success)
            return AXAnswer::failed(failed);
        if (name == kValue)
            return AXAnswer{AXError::success, content};
        if (name == kNumberOfCharacters)
            return AXAnswer{AXError::success, int64_t(content.size())};
        AXRange range;
        if (const AXError failed = selection(textInterface.get(), content, countsUtf16, range);
            failed != AXError::success)
            return AXAnswer::failed(failed);
        if (name == kSelectedTextRange)
            return AXAnswer{AXError::success, range};
        return AXAnswer{AXError::success, content.mid(qsizetype(range.location), qsizetype(range.length))};
    }
    return AXAnswer::failed(AXError::attributeUnsupported);
}

AXAnswer AtspiElement::parameterizedAttribute(const QString& name, const AXValue& parameter) const {
    if (kind_ != Kind::object)
        return AXAnswer::failed(AXError::parameterizedAttributeUnsupported);
    if (name == kBoundsForRange) {
        const auto* range = parameter.as<AXRange>();
        if (!range)
            return AXAnswer::failed(AXError::illegalArgument);
        return bounds(*range);
    }
    if (name == kStringForRange) {
        const auto* range = parameter.as<AXRange>();
        if (!range)
            return AXAnswer::failed(AXError::illegalArgument);
        AXAnswer whole = attribute(kValue);
        if (!whole.ok())
            return whole;
        const QString& content = *whole.value.as<QString>();
        if (range->location < 0 || range->length < 0 || range->location + range->length > content.size())
            return AXAnswer::failed(AXError::illegalArgument);
        return AXAnswer{AXError::success, content.mid(qsizetype(range->location), qsizetype(range->length))};
    }
    return AXAnswer::failed(AXError::parameterizedAttributeUnsupported);
}

AXAnswer AtspiElement::isAttributeSettable(const QString& name) const {
    if (kind_ != Kind::object)
        return AXAnswer{AXError::success, false};
    if (name == kValue || name == kSelectedText) {
        if (!editableText())
            return AXAnswer{AXError::success, false};
        if (const AXError failed = reachable(); failed != AXError::success)
            return AXAnswer::failed(failed);
        return AXAnswer{AXError::success, hasState(ATSPI_STATE_EDITABLE)};
    }
    if (name == kSelectedTextRange)
        return AXAnswer{AXError::success, bool(text())};
    return AXAnswer{AXError::success, false};
}

AXError AtspiElement::setAttribute(const QString& name, const AXValue& newValue) const {
    if (kind_ != Kind::object)
        return AXError::attributeUnsupported;
    session_->closeSnapshot();
    GError* error = nullptr;
    if (name == kValue) {
        const auto* content = newValue.as<QString>();
        auto editable = editableText();
        if (!content)
            return AXError::illegalArgument;
        if (!editable)
            return AXError::attributeUnsupported;
        const bool done =
            atspi_editable_text_set_text_contents(editable.get(), content->toUtf8().constData(), &error);
        if (const AXError failed = classify(error); failed != AXError::success)
            return failed;
        return done ? AXError::success : AXError::failure;
    }
    if (name == kSelectedTextRange || name == kSelectedText) {
        auto textInterface = text();
        if (!textInterface)
            return AXError::attributeUnsupported;
        QString content;
        bool countsUtf16 = true;
        if (const AXError failed = value(textInterface.get(), content, countsUtf16);
            failed != AXError::success)
            return failed;
        if (name == kSelectedTextRange) {
            const auto* range = newValue.as<AXRange>();
            if (!range || range->location < 0 || range->length < 0 ||
                range->location + range->length > content.size())
                return AXError::illegalArgument;
            const int start = toCharacters(content, range->location, countsUtf16);
            const int end = toCharacters(content, range->location + range->length, countsUtf16);
            bool done;
            if (start == end) {
                done = atspi_text_set_caret_offset(textInterface.get(), start, &error);
            } else {
                const int selections = atspi_text_get_n_selections(textInterface.get(), &error);
                if (const AXError failed = classify(error); failed != AXError::success)
                    return failed;
                done = selections > 0 ? atspi_text_set_selection(textInterface.get(), 0, start, end, &error)
                                      : atspi_text_add_selection(textInterface.get(), start, end, &error);
            }
            if (const AXError failed = classify(error); failed != AXError::success)
                return failed;
            return done ? AXError::success : AXError::failure;
        }
        const auto* replacement = newValue.as<QString>();
        auto editable = editableText();
        if (!replacement)
            return AXError::illegalArgument;
        if (!editable)
            return AXError::attributeUnsupported;
        AXRange range;
        if (const AXError failed = selection(textInterface.get(), content, countsUtf16, range);
            failed != AXError::success)
            return failed;
        const int start = toCharacters(content, range.location, countsUtf16);
        const int end = toCharacters(content, range.location + range.length, countsUtf16);
        // Replacing is a deletion and an insertion. A deletion that did not happen stops here,
        // before the insertion could double the text; an insertion that did not happen puts the
        // deleted text back, so the selection is never simply lost.
        if (end > start) {
            const bool deleted = atspi_editable_text_delete_text(editable.get(), start, end, &error);
            if (const AXError failed = classify(error); failed != AXError::success)
                return failed;
            if (!deleted)
                return AXError::failure;
        }
        const auto insert = [&](const QString& text) {
            const QByteArray bytes = text.toUtf8();
            GError* insertError = nullptr;
            const bool inserted = atspi_editable_text_insert_text(editable.get(), start, bytes.constData(),
                                                                  int(bytes.size()), &insertError);
            const AXError failed = classify(insertError);
            return failed != AXError::success ? failed : inserted ? AXError::success : AXError::failure;
        };
        if (const AXError failed = insert(*replacement); failed != AXError::success) {
            if (end > start)
                insert(content.mid(qsizetype(range.location), qsizetype(range.length)));
            return failed;
        }
        // As when typing over a selection, the caret ends right after the inserted text.
        const int length = countsUtf16 ? int(replacement->size()) : int(replacement->toUcs4().size());
        GError* caretError = nullptr;
        atspi_text_set_caret_offset(textInterface.get(), start + length, &caretError);
        g_clear_error(&caretError);
        return AXError::success;
    }
    return AXError::attributeUnsupported;
}

AXError AtspiElement::attributeNames(QStringList& names) const {
    if (kind_ == Kind::systemWide) {
        names = {kFocusedUIElement};
        return AXError::success;
    }
    if (kind_ == Kind::application) {
        names = {kRole, kTitle, kFocusedUIElement};
        return AXError::success;
    }
    if (const AXError failed = reachable(); failed != AXError::success)
        return failed;
    names = {kRole, kSubrole, kTitle, kFocused};
    if (auto component = GRef<AtspiComponent>::adopt(atspi_accessible_get_component_iface(accessible())))
        names << kPosition << kSize;
    if (text())
        names << kValue << kNumberOfCharacters << kSelectedText << kSelectedTextRange;
    return AXError::success;
}

AXError AtspiElement::parameterizedAttributeNames(QStringList& names) const {
    if (kind_ != Kind::object)
        return AXError::success;
    if (const AXError failed = reachable(); failed != AXError::success)
        return failed;
    if (text())
        names = {kBoundsForRange, kStringForRange};
    return AXError::success;
}

// ---------------------------------------------------------------------------------------------
// Observers

class AtspiObserver final : public AccessibilityObserver {
public:
    AtspiObserver(std::shared_ptr<AtspiAccessibility::Session> session, int32_t pid, Callback callback)
        : session_(std::move(session)), pid_(pid), callback_(std::move(callback)) {
        session_->observers.push_back(this);
        session_->setWatchingChanges(true);
    }
    ~AtspiObserver() override {
        std::erase(session_->observers, this);
        if (session_->observers.empty())
            session_->setWatchingChanges(false);
    }

    AXError addNotification(const AccessibilityElement& element, const QString& notification) override {
        if (!dynamic_cast<const AtspiElement*>(element.backend()))
            return AXError::illegalArgument;
        for (const auto& [registered, name] : registrations_)
            if (name == notification && registered == element)
                return AXError::success;
        registrations_.emplace_back(element, notification);
        return AXError::success;
    }
    AXError removeNotification(const AccessibilityElement& element, const QString& notification) override {
        const auto before = registrations_.size();
        std::erase_if(registrations_, [&](const auto& registration) {
            return registration.second == notification && registration.first == element;
        });
        return registrations_.size() < before ? AXError::success : AXError::failure;
    }

    int32_t pid() const { return pid_; }

    // Calls back for each registration that the event concerns.
    void notify(const QString& notification, bool onApplication, const AccessibilityElement& source,
                std::optional<int32_t> sourcePid) {
        // Copied: the callback may add or remove registrations.
        const auto registrations = registrations_;
        for (const auto& [element, name] : registrations) {
            if (name != notification)
                continue;
            const auto* backend = static_cast<const AtspiElement*>(element.backend());
            const bool matches = onApplication ? backend->kind() == AtspiElement::Kind::application &&
                                                     sourcePid == pid_ && element.processIdentifier() == pid_
                                               : element == source;
            if (matches && callback_)
                callback_(onApplication ? source : element, notification);
        }
    }

    // The application's elements are gone with it.
    void applicationEnded(const std::string& busName) {
        const auto registrations = registrations_;
        for (const auto& [element, name] : registrations) {
            const auto* backend = static_cast<const AtspiElement*>(element.backend());
            if (name == QLatin1String("AXUIElementDestroyed") && backend->accessible() &&
                busNameOf(backend->accessible()) == busName && callback_)
                callback_(element, name);
        }
    }

private:
    std::shared_ptr<AtspiAccessibility::Session> session_;
    int32_t pid_;
    Callback callback_;
    std::vector<std::pair<AccessibilityElement, QString>> registrations_;
};

// ---------------------------------------------------------------------------------------------
// Session

namespace {
// Events every reader needs: where the focus is and which window is active.
const char* const focusEvents[] = {"object:state-changed:focused", "object:state-changed:defunct",
                                   "window:activate", "window:deactivate"};
// Events only an observer of a field needs; the applications send them only while someone
// listens, so they are asked for only then.
const char* const changeEvents[] = {"object:text-changed", "object:text-caret-moved",
                                    "object:text-selection-changed", "object:bounds-changed"};
} // namespace

AtspiAccessibility::Session::~Session() {
    if (listener) {
        for (const char* type : focusEvents)
            atspi_event_listener_deregister(listener, type, nullptr);
        if (watchingChanges)
            for (const char* type : changeEvents)
                atspi_event_listener_deregister(listener, type, nullptr);
        g_object_unref(listener);
    }
    if (bus)
        dbus_connection_remove_filter(bus, &Session::onBusMessage, this);
}

bool AtspiAccessibility::Session::start() {
    if (started)
        return usable;
    started = true;
    if (atspi_init() > 1) {
        qCWarning(atspiLog) << "The accessibility bus cannot be reached";
        return false;
    }
    atspi_set_timeout(timeoutMs, timeoutMs);
    listener = atspi_event_listener_new(&Session::onEvent, this, nullptr);
    for (const char* type : focusEvents)
        atspi_event_listener_register(listener, type, nullptr);
    bus = atspi_get_a11y_bus();
    if (bus) {
        // Applications leave the bus when they quit: their names lose their owner.
        dbus_connection_add_filter(bus, &Session::onBusMessage, this, nullptr);
        dbus_bus_add_match(bus,
                           "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                           "member='NameOwnerChanged'",
                           nullptr);
    }
    activeWindowWatch = X11Desktop::watchActiveWindow([this] {
        if (auto pid = X11Desktop::activeWindowProcess())
            announceActivation(*pid);
    });
    usable = true;
    return true;
}

void AtspiAccessibility::Session::announceActivation(int32_t pid) {
    if (pid == lastActivatedPid)
        return;
    lastActivatedPid = pid;
    const auto application = running(pid);
    const auto watches = applicationWatches;
    for (const auto& watch : watches)
        if (watch.didActivate)
            watch.didActivate(application);
}

void AtspiAccessibility::Session::setWatchingChanges(bool on) {
    if (on == watchingChanges || !start())
        return;
    watchingChanges = on;
    for (const char* type : changeEvents) {
        if (on)
            atspi_event_listener_register(listener, type, nullptr);
        else
            atspi_event_listener_deregister(listener, type, nullptr);
    }
}

void AtspiAccessibility::Session::onEvent(AtspiEvent* event, void* data) {
    auto* session = static_cast<Session*>(data);
    QueuedEvent queued;
    queued.type = event->type ? event->type : "";
    queued.detail1 = event->detail1;
    queued.source = AccessibleRef::retain(event->source);
    queued.busName = busNameOf(event->source);
    g_boxed_free(ATSPI_TYPE_EVENT, event);
    session->enqueue(std::move(queued));
}

DBusHandlerResult AtspiAccessibility::Session::onBusMessage(DBusConnection*, DBusMessage* message,
                                                            void* data) {
    if (dbus_message_is_signal(message, "org.freedesktop.DBus", "NameOwnerChanged")) {
        const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                                  DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID) &&
            name && name[0] == ':' && newOwner && newOwner[0] == '\0') {
            QueuedEvent queued;
            queued.kind = QueuedEvent::Kind::nameLost;
            queued.busName = name;
            static_cast<Session*>(data)->enqueue(std::move(queued));
        }
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// Events may arrive inside any blocking AT-SPI call; they are handled later, from the event
// loop, so that no callback runs in the middle of a read.
void AtspiAccessibility::Session::enqueue(QueuedEvent event) {
    queue.push_back(std::move(event));
    if (deliveryScheduled || !QCoreApplication::instance())
        return;
    deliveryScheduled = true;
    std::weak_ptr<Session> weak = weak_from_this();
    QMetaObject::invokeMethod(
        &context,
        [weak] {
            if (auto session = weak.lock())
                session->deliver();
        },
        Qt::QueuedConnection);
}

void AtspiAccessibility::Session::deliver() {
    deliveryScheduled = false;
    auto keepAlive = shared_from_this();
    // Only what has arrived so far: handling may block on a call during which more arrives,
    // and that waits for the next delivery.
    std::deque<QueuedEvent> arrived;
    arrived.swap(queue);
    for (const QueuedEvent& event : arrived)
        handle(event);
}

void AtspiAccessibility::Session::handle(const QueuedEvent& event) {
    closeSnapshot();
    if (event.kind == QueuedEvent::Kind::nameLost) {
        const auto known = pidByBus.find(event.busName);
        if (known == pidByBus.end())
            return;
        const int32_t pid = known->second;
        pidByBus.erase(known);
        if (pid <= 0)
            return;
        if (auto root = applicationByPid.find(pid);
            root != applicationByPid.end() && busNameOf(root->second.get()) == event.busName)
            applicationByPid.erase(root);
        focusedByBus.erase(event.busName);
        countsUtf16ByBus.erase(event.busName);
        if (lastFocused && busNameOf(lastFocused.get()) == event.busName)
            lastFocused = AccessibleRef();
        if (activeBus == event.busName)
            activeBus.clear();
        if (lastActivatedPid == pid)
            lastActivatedPid.reset();
        RunningApplication application{pid, std::nullopt, std::nullopt, std::nullopt};
        if (auto cached = applications.find(pid); cached != applications.end()) {
            application = cached->second.application;
            applications.erase(cached);
        }
        const auto currentObservers = observers;
        for (AtspiObserver* observer : currentObservers)
            if (std::find(observers.begin(), observers.end(), observer) != observers.end())
                observer->applicationEnded(event.busName);
        const auto watches = applicationWatches;
        for (const auto& watch : watches)
            if (watch.didTerminate)
                watch.didTerminate(application);
        return;
    }

    const std::string& type = event.type;
    AtspiAccessible* source = event.source.get();
    const bool gainedFocus = type.rfind("object:state-changed:focused", 0) == 0 && event.detail1 == 1;
    if (type.rfind("object:state-changed:focused", 0) == 0) {
        if (gainedFocus) {
            focusedByBus[event.busName] = event.source;
            lastFocused = event.source;
        } else if (auto tracked = focusedByBus.find(event.busName);
                   tracked != focusedByBus.end() && sameAccessible(tracked->second.get(), source)) {
            focusedByBus.erase(tracked);
        }
    }
    const bool activation = type == "window:activate";
    if (!activation && type != "window:deactivate" && observers.empty())
        return;
    std::optional<int32_t> pid = processOf(source);

    if (activation) {
        activeBus = event.busName;
        if (pid)
            announceActivation(*pid);
    } else if (type == "window:deactivate" && activeBus == event.busName) {
        activeBus.clear();
    }

    QString notification;
    bool onApplication = false;
    if (gainedFocus) {
        notification = QStringLiteral("AXFocusedUIElementChanged");
        onApplication = true;
    } else if (type == "window:activate") {
        notification = QStringLiteral("AXFocusedWindowChanged");
        onApplication = true;
    } else if (type.rfind("object:bounds-changed", 0) == 0) {
        notification = QStringLiteral("AXWindowMoved");
        onApplication = true;
    } else if (type.rfind("object:text-changed", 0) == 0) {
        notification = QStringLiteral("AXValueChanged");
    } else if (type == "object:text-caret-moved" || type == "object:text-selection-changed") {
        notification = QStringLiteral("AXSelectedTextChanged");
    } else if (type.rfind("object:state-changed:defunct", 0) == 0 && event.detail1 == 1) {
        notification = QStringLiteral("AXUIElementDestroyed");
    }
    if (notification.isEmpty() || observers.empty())
        return;
    const AccessibilityElement element = wrap(event.source);
    const auto currentObservers = observers;
    for (AtspiObserver* observer : currentObservers) {
        // An observer destroyed by an earlier callback is skipped.
        if (std::find(observers.begin(), observers.end(), observer) == observers.end())
            continue;
        observer->notify(notification, onApplication, element, pid);
    }
}

std::optional<int32_t> AtspiAccessibility::Session::processOf(AtspiAccessible* accessible) {
    if (!accessible)
        return std::nullopt;
    const std::string bus = busNameOf(accessible);
    if (auto known = pidByBus.find(bus); known != pidByBus.end())
        return known->second > 0 ? std::optional<int32_t>(known->second) : std::nullopt;
    // Asked of the bus daemon, not of the application: a frozen application cannot delay it.
    // A connection that has gone is remembered as unknown until its name is released.
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(accessible, &error);
    if (error)
        g_error_free(error);
    pidByBus[bus] = error ? 0 : int32_t(pid);
    if (error || pid == 0)
        return std::nullopt;
    return int32_t(pid);
}

AccessibleRef AtspiAccessibility::Session::applicationOf(int32_t pid) {
    if (!start())
        return {};
    if (auto known = applicationByPid.find(pid); known != applicationByPid.end())
        return known->second;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    AccessibleRef desktopRef = AccessibleRef::adopt(desktop);
    const int count = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < count; ++i) {
        AccessibleRef child = AccessibleRef::adopt(atspi_accessible_get_child_at_index(desktop, i, nullptr));
        if (child && processOf(child.get()) == pid) {
            applicationByPid[pid] = child;
            return child;
        }
    }
    return {};
}

void AtspiAccessibility::Session::openSnapshot() {
    closeSnapshot();
    // Without an event loop nothing would end it.
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !QCoreApplication::instance())
        return;
    // Every pass of the event loop emits one of the two, whether it waits or not.
    if (!snapshotEnd) {
        snapshotEnd = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &context,
                                       [this] { closeSnapshot(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &context, [this] { closeSnapshot(); });
    }
    snapshot.open = true;
}

void AtspiAccessibility::Session::closeSnapshot() {
    if (!snapshot.open)
        return;
    snapshot = Snapshot{};
}

void AtspiAccessibility::Session::hold(AtspiAccessible* accessible) {
    snapshot.held.push_back(AccessibleRef::retain(accessible));
}

AtspiRole AtspiAccessibility::Session::role(AtspiAccessible* accessible, GError** error) {
    if (auto known = snapshot.roles.find(accessible); known != snapshot.roles.end())
        return known->second;
    const AtspiRole role = atspi_accessible_get_role(accessible, error);
    if (snapshot.open && !*error) {
        hold(accessible);
        snapshot.roles[accessible] = role;
    }
    return role;
}

GRef<AtspiStateSet> AtspiAccessibility::Session::states(AtspiAccessible* accessible) {
    if (auto known = snapshot.states.find(accessible); known != snapshot.states.end())
        return known->second;
    auto states = GRef<AtspiStateSet>::adopt(atspi_accessible_get_state_set(accessible));
    if (snapshot.open && states) {
        hold(accessible);
        snapshot.states[accessible] = states;
    }
    return states;
}

QString AtspiAccessibility::Session::text(AtspiAccessible* accessible, AtspiText* text, GError** error) {
    if (auto known = snapshot.texts.find(accessible); known != snapshot.texts.end())
        return known->second;
    QString content = fromUtf8(atspi_text_get_text(text, 0, -1, error));
    if (snapshot.open && !*error) {
        hold(accessible);
        snapshot.texts[accessible] = content;
    }
    return content;
}

AtspiRect* AtspiAccessibility::Session::extents(AtspiAccessible* accessible, AtspiComponent* component,
                                                GError** error) {
    if (auto known = snapshot.extents.find(accessible); known != snapshot.extents.end())
        return static_cast<AtspiRect*>(g_memdup2(&known->second, sizeof(AtspiRect)));
    AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, error);
    if (snapshot.open && !*error && rect) {
        hold(accessible);
        snapshot.extents[accessible] = *rect;
    }
    return rect;
}

bool AtspiAccessibility::Session::countsUtf16(AtspiAccessible* accessible, AtspiText* text,
                                              const QString& value) {
    if (!hasSurrogates(value))
        return true; // both counts agree
    const std::string bus = busNameOf(accessible);
    if (auto known = countsUtf16ByBus.find(bus); known != countsUtf16ByBus.end())
        return known->second;
    const int count = atspi_text_get_character_count(text, nullptr);
    if (count < 0)
        return false; // the standard's own unit
    const bool utf16 = count == value.size();
    countsUtf16ByBus[bus] = utf16;
    return utf16;
}

AXAnswer AtspiAccessibility::Session::focusedElementOf(const AccessibleRef& application) {
    if (!start())
        return AXAnswer::failed(AXError::apiDisabled);
    // Our own windows are never asked: we would wait for our own answer.
    const std::string bus = application ? busNameOf(application.get()) : std::string();
    if (application && processOf(application.get()) == int32_t(::getpid()))
        return AXAnswer::failed(AXError::noValue);

    AccessibleRef tracked;
    if (application) {
        if (auto found = focusedByBus.find(bus); found != focusedByBus.end())
            tracked = found->second;
    } else {
        tracked = lastFocused;
    }
    if (tracked) {
        GError* error = nullptr;
        role(tracked.get(), &error);
        const AXError failed = classify(error);
        if (failed == AXError::cannotComplete)
            return AXAnswer::failed(failed);
        auto states = this->states(tracked.get());
        if (failed == AXError::success && states &&
            atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED))
            return AXAnswer{AXError::success, wrap(tracked)};
        if (application)
            focusedByBus.erase(bus);
        else
            lastFocused = AccessibleRef();
    }
    if (!application)
        return AXAnswer::failed(AXError::noValue);

    // Nothing reported yet (the focus was set before we listened): look for it, within bounds.
    GError* error = nullptr;
    role(application.get(), &error);
    if (const AXError failed = classify(error); failed != AXError::success)
        return AXAnswer::failed(failed);
    AccessibleRef found;
    if (auto collection =
            GRef<AtspiCollection>::adopt(atspi_accessible_get_collection_iface(application.get()))) {
        auto states = GRef<AtspiStateSet>::adopt(atspi_state_set_new(nullptr));
        atspi_state_set_add(states.get(), ATSPI_STATE_FOCUSED);
        auto rule = GRef<AtspiMatchRule>::adopt(atspi_match_rule_new(
            states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, nullptr,
            ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
        GArray* matches = atspi_collection_get_matches(
            collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, &error);
        if (const AXError failed = classify(error); failed == AXError::cannotComplete) {
            if (matches)
                g_array_free(matches, TRUE);
            return AXAnswer::failed(failed);
        }
        if (matches) {
            for (guint i = 0; i < matches->len; ++i) {
                AtspiAccessible* match = g_array_index(matches, AtspiAccessible*, i);
                if (!found && match)
                    found = AccessibleRef::retain(match);
                if (match)
                    g_object_unref(match);
            }
            g_array_free(matches, TRUE);
        }
    } else {
        // A bounded walk: the first focused element in document order, looking only into what
        // is showing, and giving up after a few hundred elements or a third of a second.
        QElapsedTimer elapsed;
        elapsed.start();
        std::vector<std::pair<AccessibleRef, int>> stack{{application, 0}};
        int visited = 0;
        while (!stack.empty() && !found && visited < 400 && elapsed.elapsed() < 300) {
            auto [node, depth] = std::move(stack.back());
            stack.pop_back();
            ++visited;
            auto states = GRef<AtspiStateSet>::adopt(atspi_accessible_get_state_set(node.get()));
            const bool focused = states && atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED);
            if (focused && depth > 0) {
                found = node;
                break;
            }
            if (depth >= 2 && !(states && atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING)))
                continue;
            const int count = atspi_accessible_get_child_count(node.get(), nullptr);
            for (int i = std::min(count, 200) - 1; i >= 0; --i) {
                AccessibleRef child =
                    AccessibleRef::adopt(atspi_accessible_get_child_at_index(node.get(), i, nullptr));
                if (child)
                    stack.emplace_back(std::move(child), depth + 1);
            }
        }
    }
    if (!found)
        return AXAnswer::failed(AXError::noValue);
    focusedByBus[bus] = found;
    return AXAnswer{AXError::success, wrap(found)};
}

std::optional<int32_t> AtspiAccessibility::Session::frontmostProcess() {
    if (auto pid = X11Desktop::activeWindowProcess())
        return pid;
    if (activeBus.empty())
        return std::nullopt;
    if (auto known = pidByBus.find(activeBus); known != pidByBus.end() && known->second > 0)
        return known->second;
    return std::nullopt;
}

std::optional<RunningApplication> AtspiAccessibility::Session::running(int32_t pid) {
    if (pid <= 0)
        return std::nullopt;
    const QByteArray startTime = processStart(pid);
    if (startTime.isEmpty()) {
        applications.erase(pid);
        return std::nullopt;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (auto cached = applications.find(pid); cached != applications.end() &&
                                              cached->second.start == startTime &&
                                              now - cached->second.readAt < 5000)
        return cached->second.application;
    RunningApplication application;
    application.processIdentifier = pid;
    application.bundleIdentifier = ApplicationIdentity::ofProcess(pid);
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
    applications[pid] = CachedApplication{startTime, now, application};
    return application;
}

AccessibilityElement AtspiAccessibility::Session::wrap(AccessibleRef accessible, bool isApplication) {
    if (!accessible)
        return {};
    return AccessibilityElement(std::make_shared<AtspiElement>(
        shared_from_this(), isApplication ? AtspiElement::Kind::application : AtspiElement::Kind::object,
        std::move(accessible)));
}

// ---------------------------------------------------------------------------------------------
// Service

AtspiAccessibility::AtspiAccessibility() : session_(std::make_shared<Session>()) {}

AtspiAccessibility::~AtspiAccessibility() = default;

AccessibilityElement AtspiAccessibility::systemWide() {
    session_->start();
    return AccessibilityElement(
        std::make_shared<AtspiElement>(session_, AtspiElement::Kind::systemWide, AccessibleRef()));
}

AccessibilityElement AtspiAccessibility::application(int32_t processIdentifier) {
    AccessibleRef application = session_->applicationOf(processIdentifier);
    if (!application)
        return {};
    return session_->wrap(std::move(application), true);
}

std::unique_ptr<AccessibilityObserver>
AtspiAccessibility::createObserver(int32_t processIdentifier, AccessibilityObserver::Callback callback) {
    if (processIdentifier <= 0 || !session_->start())
        return nullptr;
    return std::make_unique<AtspiObserver>(session_, processIdentifier, std::move(callback));
}

std::optional<RunningApplication> AtspiAccessibility::frontmostApplication() {
    session_->start();
    session_->openSnapshot();
    if (auto pid = session_->frontmostProcess())
        return session_->running(*pid);
    return std::nullopt;
}

std::optional<RunningApplication> AtspiAccessibility::runningApplication(int32_t processIdentifier) {
    return session_->running(processIdentifier);
}

int32_t AtspiAccessibility::currentProcessIdentifier() {
    return int32_t(::getpid());
}

Subscription AtspiAccessibility::observeApplications(ApplicationHandler didActivate,
                                                     ApplicationHandler didTerminate) {
    session_->start();
    const uint64_t id = session_->nextWatchID++;
    session_->applicationWatches.push_back({id, std::move(didActivate), std::move(didTerminate)});
    std::weak_ptr<Session> weak = session_;
    return Subscription([weak, id] {
        if (auto session = weak.lock())
            std::erase_if(session->applicationWatches, [id](const auto& watch) { return watch.id == id; });
    });
}

} // namespace corvelle
