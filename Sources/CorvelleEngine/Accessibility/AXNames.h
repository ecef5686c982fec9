/*
 * Holds one shared QString for each accessibility attribute, role and notification name used in
 * text access, so that requests and comparisons agree on the spelling. The strings are matched as
 * text at run time: a misspelt one would still compile and just never match. Being inline, each is
 * one object for the whole program, however many files include it.
 */
#pragma once

#include <QString>

namespace corvelle::AXNames {

// The accessibility names text access sends, as the platform layer knows them.
inline const QString focusedUIElement = QStringLiteral("AXFocusedUIElement");
inline const QString role = QStringLiteral("AXRole");
inline const QString subrole = QStringLiteral("AXSubrole");
inline const QString value = QStringLiteral("AXValue");
inline const QString selectedText = QStringLiteral("AXSelectedText");
inline const QString selectedTextRange = QStringLiteral("AXSelectedTextRange");
inline const QString position = QStringLiteral("AXPosition");
inline const QString size = QStringLiteral("AXSize");
inline const QString selectedTextMarkerRange = QStringLiteral("AXSelectedTextMarkerRange");
inline const QString manualAccessibility = QStringLiteral("AXManualAccessibility");

// Parameterized attributes: the question carries an argument. AXElement::bounds, for one, sends
// boundsForRange together with an AXRange.
inline const QString boundsForRange = QStringLiteral("AXBoundsForRange");
inline const QString textMarkerRangeForUIElement = QStringLiteral("AXTextMarkerRangeForUIElement");
inline const QString stringForTextMarkerRange = QStringLiteral("AXStringForTextMarkerRange");
inline const QString boundsForTextMarkerRange = QStringLiteral("AXBoundsForTextMarkerRange");
inline const QString textMarkerForIndex = QStringLiteral("AXTextMarkerForIndex");
inline const QString indexForTextMarker = QStringLiteral("AXIndexForTextMarker");
inline const QString nextTextMarkerForTextMarker = QStringLiteral("AXNextTextMarkerForTextMarker");
inline const QString previousTextMarkerForTextMarker = QStringLiteral("AXPreviousTextMarkerForTextMarker");
inline const QString textMarkerRangeForUnorderedTextMarkers =
    QStringLiteral("AXTextMarkerRangeForUnorderedTextMarkers");

// These are values rather than attributes: what a role or subrole reads as, for comparing with the
// answer.
inline const QString textAreaRole = QStringLiteral("AXTextArea");
inline const QString textFieldRole = QStringLiteral("AXTextField");
inline const QString comboBoxRole = QStringLiteral("AXComboBox");
inline const QString secureTextField = QStringLiteral("AXSecureTextField");
inline const QString searchField = QStringLiteral("AXSearchField");

// Notification names. AccessibilityFocusMonitor registers the first four on the application
// element and the last three on the focused field; a name added here is not observed until it is
// also put in one of its two lists.
inline const QString focusedUIElementChanged = QStringLiteral("AXFocusedUIElementChanged");
inline const QString focusedWindowChanged = QStringLiteral("AXFocusedWindowChanged");
inline const QString windowMoved = QStringLiteral("AXWindowMoved");
inline const QString windowResized = QStringLiteral("AXWindowResized");
inline const QString valueChanged = QStringLiteral("AXValueChanged");
inline const QString selectedTextChanged = QStringLiteral("AXSelectedTextChanged");
inline const QString uiElementDestroyed = QStringLiteral("AXUIElementDestroyed");

} // namespace corvelle::AXNames
