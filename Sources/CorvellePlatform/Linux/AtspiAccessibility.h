#pragma once

#include "CorvellePlatform/Accessibility.h"

#include <memory>

namespace corvelle {

class AtspiSession;

// The accessibility service over AT-SPI 2 (libatspi), the desktop's accessibility bus.
//
// Attributes and parameterised attributes map to AT-SPI as follows (offsets are converted
// between AT-SPI's characters and UTF-16 code units, AtspiTextOffsets.h; rectangles are screen
// pixels, AtspiGeometry.h, moved into accessibility space):
//
//   AXFocusedUIElement     application: the element that last reported the focused state
//                          (object:state-changed:focused), checked to still hold it, else the
//                          first focused descendant (AtspiFocusSearch.h); system-wide: that of
//                          the frontmost application
//   AXRole / AXSubrole     Accessible.GetRole plus the multi-line state (table in the source);
//                          password text is AXTextField / AXSecureTextField
//   AXValue                Text.GetText(0, -1), without Gecko's padding
//   AXNumberOfCharacters   the UTF-16 length of AXValue
//   AXSelectedText         the text of the first selection, empty without one
//   AXSelectedTextRange    the first non-empty selection (Chromium's miscount undone), else the
//                          caret as an empty range
//   AXPosition / AXSize    Component.GetExtents
//   AXFocused              the focused state
//   AXTitle                the accessible name
//   AXBoundsForRange       the union of the characters' boxes, or Text.GetRangeExtents for a
//                          long range; an empty range: the left edge of the character at its
//                          location (at the end of the text, the right edge of the last one)
//   AXStringForRange       a part of AXValue
//   settable               AXValue and AXSelectedText: Text and the editable state (a field
//                          without EditableText is written by select-and-paste);
//                          AXSelectedTextRange: Text
//   written                AXValue: EditableText.SetTextContents; AXSelectedText: replaces the
//                          selection (or inserts at the caret) with DeleteText and InsertText,
//                          unsupported without EditableText;
//                          AXSelectedTextRange: Text.SetSelection / AddSelection, or
//                          SetCaretOffset for an empty range
//   process identifier     the element's connection's process on the accessibility bus
//   messaging time-out     atspi_set_timeout, process-wide (AT-SPI has no per-element one)
//
// AT-SPI has no text markers: every marker attribute is unsupported, and no element lists one.
// An application that does not answer in time gives cannotComplete: each read begins with a
// question of its own to the application, bounded by the time-out. Notifications: focus
// changes ("AXFocusedUIElementChanged"), window activation ("AXFocusedWindowChanged"), bounds
// changes ("AXWindowMoved"), text changes ("AXValueChanged"), caret and selection moves
// ("AXSelectedTextChanged") and defunct elements ("AXUIElementDestroyed"). The frontmost
// application is this process while one of its windows has the keyboard focus (a panel clicked
// into, which the window manager does not name active), else the process of the window
// manager's active window, else the application whose window AT-SPI last saw activated. The
// keyboard focus is the X input focus with the window manager's active window.
class AtspiAccessibility final : public Accessibility {
public:
    AtspiAccessibility();
    ~AtspiAccessibility() override;

    AccessibilityElement systemWide() override;
    AccessibilityElement application(int32_t processIdentifier) override;
    std::unique_ptr<AccessibilityObserver> createObserver(int32_t processIdentifier,
                                                          AccessibilityObserver::Callback callback) override;
    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(int32_t processIdentifier) override;
    int32_t currentProcessIdentifier() override;
    std::optional<KeyboardFocus> keyboardFocus() override;
    Subscription observeApplications(ApplicationHandler didActivate,
                                     ApplicationHandler didTerminate) override;
    void setReadDeadline(std::shared_ptr<const Clock> clock, Clock::TimePoint deadline) override;

private:
    std::shared_ptr<AtspiSession> session_;
};

} // namespace corvelle
