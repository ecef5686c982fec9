/*
 * Reads the text field that has the focus into a FocusRead, with its value, caret, text to review
 * and screen rectangles. read() wraps readFocus(), which finds the application and focused element
 * and passes them to field(). That method inspects an element when it differs from the last one,
 * checks that it is eligible, and measures it through text markers or character indices. Between
 * reads the object keeps the applications being left alone, the inspected element with its marker
 * support, the last marker caret and the state of a focus gap, so results depend on earlier reads.
 */
#include "CorvelleEngine/Accessibility/FocusedTextReader.h"

#include "CorvelleEngine/Accessibility/AXElement.h"
#include "CorvelleEngine/Accessibility/AXNames.h"
#include "CorvelleEngine/Accessibility/AXScreenGeometry.h"
#include "CorvelleEngine/Accessibility/AppKind.h"
#include "CorvelleEngine/Accessibility/ComposedCharacters.h"
#include "CorvelleEngine/Accessibility/CorvelleLog.h"
#include "CorvelleEngine/Accessibility/ReviewableText.h"
#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Settings/AppInfo.h"

#include <cmath>
#include <limits>

namespace corvelle {

namespace {

QString identifierForLog(const RunningApplication& application) {
    return application.bundleIdentifier.value_or(QStringLiteral("?"));
}

// Drops the fraction, so 12.9 is written as 12 and -3.7 as -3. The bound lies just below 2^63,
// about 9.22e18, because casting a larger double to long long is undefined.
QString describeNumber(double value) {
    const double truncated = std::trunc(value);
    // Out of the range of a 64-bit integer (only possible without screens): written as is.
    if (!std::isfinite(truncated) || std::fabs(truncated) >= 9.2e18)
        return QString::number(truncated, 'g', 17);
    return QString::number(static_cast<long long>(truncated));
}

std::optional<QRectF> screenRect(const std::optional<QRectF>& rect) {
    return AXScreenGeometry::screenRect(rect);
}

AXRange axRange(const TextRange& range) {
    return AXRange{range.location, range.length};
}

} // namespace

FocusedTextReader::FocusedTextReader()
    : FocusedTextReader(Platform::current().accessibility, Platform::current().monotonic) {}

FocusedTextReader::FocusedTextReader(std::shared_ptr<Accessibility> accessibility,
                                     std::shared_ptr<Clock> clock)
    : accessibility_(std::move(accessibility)), clock_(std::move(clock)) {}

const QSet<QString>& FocusedTextReader::textRoles() {
    static const QSet<QString> roles{AXNames::textAreaRole, AXNames::textFieldRole, AXNames::comboBoxRole};
    return roles;
}

const QSet<QString>& FocusedTextReader::excludedSubroles() {
    static const QSet<QString> subroles{AXNames::secureTextField, AXNames::searchField};
    return subroles;
}

// Either match is enough, so a second process running under this application's bundle identifier
// also counts as its own.
bool FocusedTextReader::isOwnApp(const RunningApplication& application) const {
    return application.processIdentifier == accessibility_->currentProcessIdentifier() ||
           application.bundleIdentifier == AppInfo::bundleIdentifier;
}

void FocusedTextReader::enableManualAccessibility(const AccessibilityElement& application, int32_t pid) {
    if (manualAccessibilityPIDs.contains(pid))
        return;
    // Recorded before the attribute is set, and the outcome of setting it is not looked at. An
    // application that refuses is therefore not asked again on each read while its number stays in
    // the set.
    manualAccessibilityPIDs.insert(pid);
    application.setAttribute(AXNames::manualAccessibility, true);
}

FocusRead FocusedTextReader::read() {
    FocusRead result = readFocus();
    switch (result.kind()) {
    case FocusRead::Case::field:
        // Remembers where the keyboard goes while a field is readable. readFocus() compares
        // against this when a later read finds no focused element.
        fieldFocus_ = accessibility_->keyboardFocus();
        focusGapSince_.reset();
        break;
    // Both values must survive an unavailable read. readFocus() returns this result during a focus
    // gap, and clearing them here would make the next read report none at once instead of waiting
    // the gap out.
    case FocusRead::Case::unavailable:
        break;
    case FocusRead::Case::none:
    case FocusRead::Case::ownApp:
        fieldFocus_.reset();
        focusGapSince_.reset();
        break;
    }
    return result;
}

FocusRead FocusedTextReader::readFocus() {
    auto frontmost = accessibility_->frontmostApplication();
    if (!frontmost)
        return FocusRead::none();
    if (isOwnApp(*frontmost))
        return FocusRead::ownApp();
    // Asked before an element is made for the application, so one that may not be read gets no
    // attribute requests from here.
    if (!mayRead(frontmost->bundleIdentifier))
        return FocusRead::none();
    const int32_t frontPID = frontmost->processIdentifier;
    // An entry whose time has come no longer matches, so reading resumes without the entry having
    // to be removed.
    if (auto until = unresponsiveUntil.find(frontPID);
        until != unresponsiveUntil.end() && until->second > clock_->now())
        return FocusRead::unavailable();

    const AccessibilityElement application = accessibility_->application(frontPID);
    application.setMessagingTimeout(AXElement::messagingTimeout);
    enableManualAccessibility(application, frontPID);

    // Finding the focused element may take a search of the application's windows: it is part of
    // the read, searches while the read is within the slow-read limit and counts against it.
    const Clock::TimePoint started = clock_->now();
    accessibility_->setReadDeadline(clock_, started + slowRead);
    // A read past the limit backs the application off.
    const auto slow = [&](const RunningApplication& read) {
        // Besides answering, this lambda records the pause, so calling it has an effect. A read
        // that takes exactly slowRead is not slow, and the pause runs from the end of the read,
        // not from its start.
        if (clock_->now() - started <= slowRead)
            return false;
        unresponsiveUntil[read.processIdentifier] = clock_->now() + backOff;
        qCInfo(CorvelleLog::capture()).noquote()
            << QStringLiteral("Slow read in %1; backing off").arg(identifierForLog(read));
        return true;
    };
    std::optional<AccessibilityElement> focused;
    const AXAnswer answer = application.attribute(AXNames::focusedUIElement);
    if (answer.error == AXError::cannotComplete) {
        unresponsiveUntil[frontPID] = clock_->now() + backOff;
        qCInfo(CorvelleLog::capture()).noquote()
            << QStringLiteral("App %1 did not answer; backing off").arg(identifierForLog(*frontmost));
        return FocusRead::unavailable();
    }
    // Any other error, an answer of another type or a null element leaves `focused` empty, and the
    // system-wide element is asked next.
    if (answer.ok()) {
        if (const auto* element = answer.value.as<AccessibilityElement>(); element && !element->isNull())
            focused = *element;
    }
    if (!focused) {
        focused = AXElement::element(accessibility_->systemWide(), AXNames::focusedUIElement);
        if (!focused) {
            // A search that ran out of time has not said that no field is focused.
            if (slow(*frontmost))
                return FocusRead::unavailable();
            // The keyboard still goes where the field was: the application is between two focus
            // owners, unless it stays so for a poll.
            if (fieldFocus_ && accessibility_->keyboardFocus() == fieldFocus_) {
                const Clock::TimePoint now = clock_->now();
                // The first read without a focused element starts the clock and later ones keep
                // that start, so frequent reads cannot stretch the wait.
                if (!focusGapSince_)
                    focusGapSince_ = now;
                // Once the gap has lasted focusGap the field counts as gone: none is returned, and
                // read() then drops the remembered keyboard focus.
                if (now - *focusGapSince_ < focusGap) {
                    qCDebug(CorvelleLog::capture()).noquote()
                        << QStringLiteral("No focused element in %1; reading again")
                               .arg(identifierForLog(*frontmost));
                    return FocusRead::unavailable();
                }
            }
            return FocusRead::none();
        }
    }

    // The focused element can belong to another process than the frontmost application. The
    // own-application and permission checks above covered only the frontmost one, so they are
    // repeated for the real owner, which also becomes the application named in the context. If the
    // element gives no process number, the frontmost application stands.
    RunningApplication target = *frontmost;
    if (auto pid = focused->processIdentifier(); pid && *pid != frontPID) {
        auto other = accessibility_->runningApplication(*pid);
        if (!other)
            return FocusRead::none();
        if (isOwnApp(*other))
            return FocusRead::ownApp();
        if (!mayRead(other->bundleIdentifier))
            return FocusRead::none();
        target = *other;
    }

    focused->setMessagingTimeout(AXElement::messagingTimeout);
    std::optional<FocusedField> result = field(*focused, target);
    // Called even when a field was read, for the pause it records: the field is still returned,
    // but the slowness is noted. Without a field, slowness turns none into unavailable, since a
    // call cut short by the time limit may look like a missing attribute.
    const bool wasSlow = slow(target);
    if (result)
        return FocusRead::field(std::move(*result));
    return wasSlow ? FocusRead::unavailable() : FocusRead::none();
}

// Gives nothing for an element that is not eligible, has no string value or holds more than
// maximumLength code units; an empty value is still a field. Missing geometry does not fail the
// read, it only leaves the rectangles empty.
std::optional<FocusedField> FocusedTextReader::field(const AccessibilityElement& element,
                                                     const RunningApplication& application) {
    // Must come before the geometry below, which relies on usesMarkers and markerSupport
    // describing this very element. Only the latest element is remembered, so moving from one
    // field to another and back inspects the first one again.
    if (!inspectedElement || !(*inspectedElement == element))
        inspect(element, application);
    if (!isEligible(element))
        return std::nullopt;
    const auto value = AXElement::string(element, AXNames::value);
    if (!value)
        return std::nullopt;
    const qsizetype length = value->size();
    if (length > maximumLength)
        return std::nullopt;

    const auto selection = AXElement::range(element, AXNames::selectedTextRange);
    const auto position = AXElement::point(element, AXNames::position);
    // The frame needs both values, so the size is not requested when the position is missing.
    const auto size = position ? AXElement::size(element, AXNames::size) : std::nullopt;

    // The caret is the end of the selection, held within the value: selection 3+4 in a value of 5
    // gives min(5, 7) = 5. Without a selection, or with negative or overflowing numbers, it is the
    // end of the value. The last test subtracts instead of adding because the sum itself could
    // overflow.
    qsizetype caret = length;
    if (selection && selection->location >= 0 && selection->length >= 0 &&
        selection->location <= std::numeric_limits<int64_t>::max() - selection->length)
        caret = qsizetype(std::min<int64_t>(length, selection->location + selection->length));

    std::optional<QRectF> elementFrame;
    if (position && size)
        elementFrame = screenRect(QRectF(*position, *size));

    // The two ways are not mixed within a read: the same flag picks the method for the anchor
    // below.
    const std::optional<QRectF> caretRectangle =
        usesMarkers ? markerCaret(element, caret, length, elementFrame) : caretRect(element, caret, *value);

    std::optional<TextRange> selected;
    if (selection)
        selected = TextRange{qsizetype(selection->location), qsizetype(selection->length)};
    const ReviewableText::Extract reviewed = ReviewableText::extract(*value, selected);

    std::optional<QRectF> anchor;
    // The anchor is the place of the last reviewed character, so an empty extract has none.
    if (reviewed.range.length >= 1)
        anchor = usesMarkers ? markerAnchorRect(element, reviewed.range, *value, elementFrame)
                             : anchorRect(element, reviewed.range, *value);

    qCDebug(CorvelleLog::capture()).noquote()
        << QStringLiteral("Read: length %1, caret %2, text %3+%4, anchor %5, caret rect %6, element %7")
               .arg(length)
               .arg(caret)
               .arg(reviewed.range.location)
               .arg(reviewed.range.length)
               .arg(describe(anchor), describe(caretRectangle), describe(elementFrame));

    const QString name =
        application.localizedName.value_or(application.bundleIdentifier.value_or(QStringLiteral("App")));
    TextContext context;
    context.appName = name;
    context.bundleIdentifier = application.bundleIdentifier;
    context.processIdentifier = application.processIdentifier;
    context.text = reviewed.text;
    context.textRange = reviewed.range;
    context.anchorRect = anchor;
    context.elementFrame = elementFrame;
    context.caretRect = caretRectangle;
    return FocusedField{element, context, *value, caret};
}

void FocusedTextReader::inspect(const AccessibilityElement& element, const RunningApplication& application) {
    inspectedElement = element;
    // The remembered rectangle is matched by caret and length alone, so one from the previous
    // element could otherwise be returned for this one.
    lastMarkerCaret.reset();
    const QStringList parameterized = AXElement::parameterizedAttributeNames(element);
    markerSupport = TextMarkers::Support(parameterized);
    // Markers are used only for Chromium applications that can give both the text and the bounds
    // of a marker range. Index conversion and stepping are not required here; the methods that
    // need them test for them and do without.
    usesMarkers = AppKind::isChromiumBased(application) && markerSupport.text && markerSupport.bounds;
    logStructure(element, application, parameterized);
    qCInfo(CorvelleLog::capture()).noquote()
        << QStringLiteral("Geometry via %1; marker index conversion %2, stepping %3")
               .arg(usesMarkers ? QStringLiteral("text markers") : QStringLiteral("indices"))
               .arg(markerSupport.indexConversion)
               .arg(markerSupport.stepping);
}

// Exclusion is tested first and against the role as well as the subrole, so a secure field is
// turned away whichever of the two names it. A missing role or subrole is treated as an empty
// string, which leaves the decision to the later tests.
bool FocusedTextReader::isEligible(const AccessibilityElement& element) {
    const QString role = AXElement::string(element, AXNames::role).value_or(QString());
    const QString subrole = AXElement::string(element, AXNames::subrole).value_or(QString());
    if (excludedSubroles().contains(subrole) || excludedSubroles().contains(role))
        return false;
    // Being able to set either one is enough; a field that allows neither is read-only and is not
    // offered.
    if (!AXElement::isSettable(element, AXNames::value) &&
        !AXElement::isSettable(element, AXNames::selectedText))
        return false;
    if (textRoles().contains(role))
        return true;
    // An element with an unlisted role is still accepted when it behaves like a text field, giving
    // both a string value and a selected range.
    return AXElement::string(element, AXNames::value) &&
           AXElement::range(element, AXNames::selectedTextRange);
}

void FocusedTextReader::logStructure(const AccessibilityElement& element,
                                     const RunningApplication& application,
                                     const QStringList& parameterized) const {
    // Asks the element again instead of taking values from field(), as it runs before the field is
    // read. Only the length of the value is written, not its text.
    const auto role = AXElement::string(element, AXNames::role);
    const auto subrole = AXElement::string(element, AXNames::subrole);
    const auto value = AXElement::string(element, AXNames::value);
    const auto selection = AXElement::range(element, AXNames::selectedTextRange);
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    qCInfo(CorvelleLog::capture()).noquote()
        << QStringLiteral("Focus: app %1, role %2, subrole %3, eligible %4, value length %5, selection %6, "
                          "settable value %7, settable selected text %8, settable selected range %9, "
                          "settable marker range %10")
               .arg(identifierForLog(application), role && !role->isEmpty() ? *role : QStringLiteral("-"),
                    subrole && !subrole->isEmpty() ? *subrole : QStringLiteral("-"),
                    flag(isEligible(element)),
                    value ? QString::number(value->size()) : QStringLiteral("none"),
                    selection ? QStringLiteral("%1+%2").arg(selection->location).arg(selection->length)
                              : QStringLiteral("none"),
                    flag(AXElement::isSettable(element, AXNames::value)),
                    flag(AXElement::isSettable(element, AXNames::selectedText)),
                    flag(AXElement::isSettable(element, AXNames::selectedTextRange)))
               .arg(flag(AXElement::isSettable(element, AXNames::selectedTextMarkerRange)));
    // Numbers the pieces from 1, as in "Attributes 1/3: ...", so that a list split into lines of
    // about 700 characters can be put back together.
    const auto logLines = [](const QString& label, const QStringList& lines) {
        for (qsizetype i = 0; i < lines.size(); ++i)
            qCInfo(CorvelleLog::capture()).noquote()
                << QStringLiteral("%1 %2/%3: %4").arg(label).arg(i + 1).arg(lines.size()).arg(lines[i]);
    };
    logLines(QStringLiteral("Attributes"), LogChunks::lines(AXElement::attributeNames(element), 700));
    logLines(QStringLiteral("Parameterized"), LogChunks::lines(parameterized, 700));
}

// ---------------------------------------------------------------------------------------------
// Geometry

std::optional<QRectF> FocusedTextReader::markerCaret(const AccessibilityElement& element, qsizetype caret,
                                                     qsizetype length,
                                                     const std::optional<QRectF>& elementFrame) {
    // A new measurement is kept with the caret and length it was made for. A caret rectangle built
    // from a neighbouring character is new geometry, so it is checked against the frame once more.
    if (auto fresh = freshMarkerCaretRect(element, elementFrame);
        fresh && AXScreenGeometry::isPlausibleTextRect(*fresh, elementFrame)) {
        lastMarkerCaret = MarkerCaret{caret, length, *fresh};
        return fresh;
    }
    // When measuring fails, the old rectangle serves only if nothing seems to have moved. One kept
    // for caret 5 of 9 is returned for 5 of 9 again, but not for 6 of 10 after a typed character.
    if (lastMarkerCaret && lastMarkerCaret->caret == caret && lastMarkerCaret->length == length)
        return lastMarkerCaret->rect;
    return std::nullopt;
}

// An implausible rectangle is treated like a missing one, which lets the callers go on to their
// next way of measuring.
std::optional<QRectF> FocusedTextReader::markerRect(const AccessibilityElement& element,
                                                    const AXTextMarkerRange& range,
                                                    const std::optional<QRectF>& elementFrame) const {
    const auto rect = screenRect(TextMarkers::bounds(element, range));
    if (!rect || !AXScreenGeometry::isPlausibleTextRect(*rect, elementFrame))
        return std::nullopt;
    return rect;
}

std::optional<QRectF>
FocusedTextReader::freshMarkerCaretRect(const AccessibilityElement& element,
                                        const std::optional<QRectF>& elementFrame) const {
    // Tries three sources in turn: the empty range at the caret, the right edge of the character
    // before it, and the left edge of the character after it. The end of the selection is used,
    // matching the caret computed in field(). Each result has zero width.
    const auto selected = TextMarkers::selectedRange(element);
    if (!selected)
        return std::nullopt;
    const AXTextMarker& end = selected->end;
    if (auto r = markerRect(element, TextMarkers::range(element, end, end), elementFrame))
        return QRectF(r->x(), r->y(), 0, r->height());
    // Both remaining ways need to move one marker back or forward.
    if (!markerSupport.stepping)
        return std::nullopt;
    if (auto before = TextMarkers::previous(element, end)) {
        const auto range = TextMarkers::range(element, *before, end);
        const auto text = TextMarkers::string(element, range);
        // A break before the caret belongs to the line above, so its right edge would put the
        // caret there. Text that cannot be read is passed over as well, because it might be a
        // break.
        if (text && !isLineBreak(text)) {
            if (auto r = markerRect(element, range, elementFrame))
                return QRectF(r->right(), r->y(), 0, r->height());
        }
    }
    if (auto after = TextMarkers::next(element, end)) {
        const auto range = TextMarkers::range(element, end, *after);
        const auto text = TextMarkers::string(element, range);
        if (text && !isLineBreak(text)) {
            if (auto r = markerRect(element, range, elementFrame))
                return QRectF(r->x(), r->y(), 0, r->height());
        }
    }
    return std::nullopt;
}

std::optional<QRectF> FocusedTextReader::markerAnchorRect(const AccessibilityElement& element,
                                                          const TextRange& text, const QString& value,
                                                          const std::optional<QRectF>& elementFrame) const {
    if (text.length < 1)
        return std::nullopt;
    const auto whole = TextMarkers::range(element);
    if (!whole)
        return std::nullopt;
    const qsizetype end = text.end();
    if (end < 1 || end > value.size())
        return std::nullopt;
    // Taking the whole cluster matters when the text ends in an emoji or a combined accent: end -
    // 1 alone would be half a surrogate pair or a bare accent, and the comparison with the
    // marker's text would fail.
    const TextRange lastCharacter = ComposedCharacters::containing(value, end - 1);
    const QString last = value.mid(lastCharacter.location, lastCharacter.length);
    // The range from the marker before `marker` to it, when its text is the last character.
    const auto lastCharacterRange = [&](const AXTextMarker& marker) -> std::optional<AXTextMarkerRange> {
        // Guards against markers and string indices counting differently. A marker is accepted
        // only if the step before it spells the expected character, so a rectangle of some other
        // character is not returned.
        const auto before = TextMarkers::previous(element, marker);
        if (!before)
            return std::nullopt;
        const auto range = TextMarkers::range(element, *before, marker);
        const auto string = TextMarkers::string(element, range);
        if (!string || *string != last)
            return std::nullopt;
        return range;
    };
    // Indices are counted from that of the document's first marker, which need not be 0: text
    // ending at 5 with a base of 2 asks for the marker at 7. Any failure in this chain falls
    // through to stepping.
    if (markerSupport.indexConversion) {
        if (const auto base = TextMarkers::index(element, whole->start)) {
            if (const auto marker = TextMarkers::marker(element, end + *base)) {
                if (const auto range = lastCharacterRange(*marker)) {
                    if (auto rect = markerRect(element, *range, elementFrame))
                        return rect;
                }
            }
        }
    }
    const qsizetype after = value.size() - end;
    // Walks back from the end of the document: with 20 code units and text ending at 17, `after`
    // is 3 and the walk is -3. The limit of 32 bounds the number of steps, so text ending far from
    // the end of the value gets no anchor this way.
    if (markerSupport.stepping && after <= 32) {
        const auto marker = TextMarkers::walk(element, whole->end, -after, *whole);
        if (!marker)
            return std::nullopt;
        const auto range = lastCharacterRange(*marker);
        if (!range)
            return std::nullopt;
        return markerRect(element, *range, elementFrame);
    }
    return std::nullopt;
}

std::optional<QRectF> FocusedTextReader::caretRect(const AccessibilityElement& element, qsizetype caret,
                                                   const QString& value) const {
    const qsizetype length = value.size();
    // The character before the caret is preferred, and its right edge is the caret: with the caret
    // at 1 in "ab", range 0+1 is measured. After a line break this is skipped, since that edge is
    // on the line above.
    if (caret > 0 && caret <= length && !ComposedCharacters::isLineBreak(value[caret - 1])) {
        const TextRange before = ComposedCharacters::containing(value, caret - 1);
        if (auto r = screenRect(AXElement::bounds(element, axRange(before))))
            return QRectF(r->right(), r->y(), 0, r->height());
    }
    // At the start of a line the left edge of the following character is used instead. The caret
    // must be below the length, or there is no such character.
    if (caret >= 0 && caret < length && !ComposedCharacters::isLineBreak(value[caret])) {
        const TextRange at = ComposedCharacters::containing(value, caret);
        if (auto r = screenRect(AXElement::bounds(element, axRange(at))))
            return QRectF(r->x(), r->y(), 0, r->height());
    }
    // The last resort is an empty range at the caret. It is the only try for an empty value, or
    // for a caret at the very end after a line break, such as 3 in "ab\n".
    if (auto r = screenRect(AXElement::bounds(element, AXRange{caret, 0})))
        return QRectF(r->x(), r->y(), 0, r->height());
    return std::nullopt;
}

std::optional<QRectF> FocusedTextReader::anchorRect(const AccessibilityElement& element,
                                                    const TextRange& text, const QString& value) const {
    if (text.length < 1)
        return std::nullopt;
    const qsizetype end = text.end();
    if (end < 1 || end > value.size())
        return std::nullopt;
    // Measures the whole last character, as an application may give no bounds for part of one.
    const TextRange last = ComposedCharacters::containing(value, end - 1);
    if (auto rect = screenRect(AXElement::bounds(element, axRange(last))))
        return rect;
    // If the single character has no bounds, the last line of the text is measured instead. For
    // "Hi\nyou" with range 0+6 the search stops at the break at 2, so lineStart is 3 and the range
    // 3+3. Without a break it is the whole text, and with a break as the last character the range
    // is empty.
    qsizetype lineStart = text.location;
    for (qsizetype i = end - 1; i >= text.location; --i) {
        if (ComposedCharacters::isLineBreak(value[i])) {
            lineStart = i + 1;
            break;
        }
    }
    return screenRect(AXElement::bounds(element, AXRange{lineStart, end - lineStart}));
}

// One break anywhere in the text is enough. Missing text gives false, the same as text without a
// break, so callers must check separately that there is text.
bool FocusedTextReader::isLineBreak(const std::optional<QString>& text) {
    if (!text)
        return false;
    for (QChar c : *text)
        if (ComposedCharacters::isLineBreak(c))
            return true;
    return false;
}

QString FocusedTextReader::describe(const std::optional<QRectF>& rect) {
    if (!rect)
        return QStringLiteral("none");
    return QStringLiteral("(%1,%2 %3x%4)")
        .arg(describeNumber(rect->x()), describeNumber(rect->y()), describeNumber(rect->width()),
             describeNumber(rect->height()));
}

} // namespace corvelle
