#pragma once

#include "CorvelleEngine/Accessibility/FocusRead.h"
#include "CorvelleEngine/Accessibility/TextMarkers.h"
#include "CorvellePlatform/Accessibility.h"
#include "CorvellePlatform/Clock.h"

#include <QRectF>
#include <QSet>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace corvelle {

// Answers, again and again: which text field of which application has the keyboard focus,
// what it holds, what is selected and where it is on screen. Every message is bounded by the
// messaging time-out; an application that does not answer, or answers slowly, is left alone for
// 3 s; very large, secure and search fields are never read, nor this application's own windows.
// One per process, main thread only.
class FocusedTextReader {
public:
    // Whether an application (by its identifier, or none) may be read.
    using MayRead = std::function<bool(const std::optional<QString>& bundleIdentifier)>;

    // The last plausible caret rectangle measured through markers, with the caret and value
    // length it belongs to.
    struct MarkerCaret {
        qsizetype caret = 0;
        qsizetype length = 0;
        QRectF rect;
    };

    static constexpr qsizetype maximumLength = 400000;
    static constexpr Clock::Duration slowRead = std::chrono::milliseconds(400);
    static constexpr Clock::Duration backOff = std::chrono::seconds(3);
    // One poll of the focus monitor: reads come in bursts, so the gap is confirmed a poll later.
    static constexpr Clock::Duration focusGap = std::chrono::milliseconds(750);

    // Over the installed platform's accessibility service and monotonic clock.
    FocusedTextReader();
    FocusedTextReader(std::shared_ptr<Accessibility> accessibility, std::shared_ptr<Clock> clock);

    MayRead mayRead = [](const std::optional<QString>&) { return true; };
    std::set<int32_t> manualAccessibilityPIDs;
    std::map<int32_t, Clock::TimePoint> unresponsiveUntil;
    std::optional<AccessibilityElement> inspectedElement;
    bool usesMarkers = false;
    TextMarkers::Support markerSupport;
    std::optional<MarkerCaret> lastMarkerCaret;

    static const QSet<QString>& textRoles();
    static const QSet<QString>& excludedSubroles();

    // One read of the current focus. An application that names no focused element while the
    // keyboard has not moved since the last read found its field is between two focus owners (a
    // key grab makes one for a moment): such reads are unavailable until it has named none for
    // focusGap, and only then is there no field.
    FocusRead read();
    // Whether an element is a text field that may be read and written.
    static bool isEligible(const AccessibilityElement& element);

    // Geometry (screen-space rectangles, or nothing when they cannot be measured).
    std::optional<QRectF> caretRect(const AccessibilityElement& element, qsizetype caret,
                                    const QString& value) const;
    std::optional<QRectF> anchorRect(const AccessibilityElement& element, const TextRange& text,
                                     const QString& value) const;
    std::optional<QRectF> markerAnchorRect(const AccessibilityElement& element, const TextRange& text,
                                           const QString& value,
                                           const std::optional<QRectF>& elementFrame) const;
    std::optional<QRectF> freshMarkerCaretRect(const AccessibilityElement& element,
                                               const std::optional<QRectF>& elementFrame) const;
    std::optional<QRectF> markerRect(const AccessibilityElement& element, const AXTextMarkerRange& range,
                                     const std::optional<QRectF>& elementFrame) const;
    static bool isLineBreak(const std::optional<QString>& text);
    // "(x,y widthxheight)" with each number cut toward zero, or "none".
    static QString describe(const std::optional<QRectF>& rect);

    Accessibility& accessibility() const { return *accessibility_; }
    Clock& clock() const { return *clock_; }

private:
    FocusRead readFocus();
    bool isOwnApp(const RunningApplication& application) const;
    void enableManualAccessibility(const AccessibilityElement& application, int32_t pid);
    std::optional<FocusedField> field(const AccessibilityElement& element,
                                      const RunningApplication& application);
    void inspect(const AccessibilityElement& element, const RunningApplication& application);
    std::optional<QRectF> markerCaret(const AccessibilityElement& element, qsizetype caret, qsizetype length,
                                      const std::optional<QRectF>& elementFrame);
    void logStructure(const AccessibilityElement& element, const RunningApplication& application,
                      const QStringList& parameterized) const;

    std::shared_ptr<Accessibility> accessibility_;
    std::shared_ptr<Clock> clock_;
    // Where the keyboard went at the last read, when that read found a field; and since when the
    // reads after it have found no focused element.
    std::optional<KeyboardFocus> fieldFocus_;
    std::optional<Clock::TimePoint> focusGapSince_;
};

} // namespace corvelle
