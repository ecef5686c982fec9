/*
 * Answers attribute reads and writes on one accessibility element by turning them into AT-SPI
 * calls, made directly or through the session it holds. The element's kind is decided first: the
 * system-wide element and applications answer a few names, and objects go on to roles, states,
 * geometry and text. Text requests first read the whole text into an AtspiTextOffsets, which
 * converts between the UTF-16 ranges of the callers and the offsets of the application. That same
 * reading then serves the bounds check, the selection and the write, so the ranges and the text
 * they index stay in step. A write closes the session's snapshot before it starts, and libatspi's
 * errors pass through classify().
 */
#include "CorvellePlatform/Linux/AtspiElement.h"

#include "CorvellePlatform/Linux/AtspiGeometry.h"
#include "CorvellePlatform/Linux/AtspiSession.h"
#include "CorvellePlatform/Linux/DesktopCoordinates.h"

namespace corvelle {

namespace {

using namespace AtspiCalls;

// Requests are dispatched by comparing these strings. A name that attributeNames() or
// parameterizedAttributeNames() hands out therefore needs its own branch in attribute() or
// parameterizedAttribute(), or reading it ends as unsupported.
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

// AT-SPI roles in the text-access code's terms. Roles not listed are "AXUnknown".
QString roleName(AtspiRole role, bool multiLine) {
    // Only ATSPI_ROLE_TEXT depends on `multiLine`, because that one role covers both single-line
    // and multi-line fields. Callers may pass false for the rest.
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

// Range and text are both counted in UTF-16 units, and the end may equal the size. In a text of 5,
// {5, 0} is the caret at the end and passes, while {3, 3} ends at 6 and is refused. Ranges from
// callers pass through here before they are converted to offsets or cut out of the text.
bool isIn(const AXRange& range, const QString& text) {
    return range.location >= 0 && range.length >= 0 && range.location + range.length <= text.size();
}

} // namespace

AtspiElement::AtspiElement(std::shared_ptr<AtspiSession> session, Kind kind, AccessibleRef accessible)
    : session_(std::move(session)), kind_(kind), accessible_(std::move(accessible)) {}

// The system-wide element stands for no object on the bus, so it matches no connection and path.
bool AtspiElement::is(const std::string& busName, const std::string& path) const {
    return kind_ != Kind::systemWide && accessible_ && busNameOf(accessible()) == busName &&
           pathOf(accessible()) == path;
}

// Two system-wide elements are equal by kind alone. Otherwise the kind is not compared: an
// application element and an object element over the same accessible are equal. A backend of
// another class is never equal.
bool AtspiElement::isEqual(const Backend& other) const {
    const auto* element = dynamic_cast<const AtspiElement*>(&other);
    if (!element || element->kind_ == Kind::systemWide || kind_ == Kind::systemWide)
        return element && element->kind_ == kind_;
    return sameAccessible(accessible(), element->accessible());
}

// The system-wide element belongs to no single process, hence no value.
std::optional<int32_t> AtspiElement::processIdentifier() const {
    if (kind_ == Kind::systemWide)
        return std::nullopt;
    return session_->processOf(accessible());
}

AXError AtspiElement::setMessagingTimeout(double seconds) const {
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
    if (!(seconds > 0))
        return AXError::illegalArgument;
    // The time-out goes to the session in milliseconds (0.25 becomes 250), so it holds for
    // whatever else shares that session, not for this element alone.
    session_->setTimeout(int(seconds * 1000));
    return AXError::success;
}

// Empty when the accessible offers no Text interface. Callers test for that to tell an unsupported
// attribute from a failed read.
GObjectRef<AtspiText> AtspiElement::text() const {
    return GObjectRef<AtspiText>::adopt(atspi_accessible_get_text_iface(accessible()));
}

GObjectRef<AtspiEditableText> AtspiElement::editableText() const {
    return GObjectRef<AtspiEditableText>::adopt(atspi_accessible_get_editable_text_iface(accessible()));
}

// States that could not be had count as "not set", so false alone does not prove that the
// application answered. Where that difference matters, as in isAttributeSettable(), ping() is
// called first.
bool AtspiElement::hasState(AtspiStateType state) const {
    auto states = session_->states(accessible());
    return states && atspi_state_set_contains(states.get(), state);
}

// Callers dereference `result` without a further test once this returns success, so success must
// mean that it is filled.
AXError AtspiElement::value(AtspiText* text, std::optional<AtspiTextOffsets>& result) const {
    return session_->textOf(accessible(), text, result);
}

// Gives the selection in UTF-16 units, or an empty range at the caret when nothing is selected.
// `offsets` must come from the current text of the same accessible, since both ends are converted
// through it. With neither a selection nor a caret the answer is noValue.
AXError AtspiElement::selection(AtspiText* text, const AtspiTextOffsets& offsets, AXRange& range) const {
    GError* error = nullptr;
    const int selections = session_->selectionCount(accessible(), text, &error);
    if (const AXError failed = classify(error); failed != AXError::success)
        return failed;
    std::optional<int> caret;
    // A negative offset is not an error here: it leaves `caret` empty, and the code below decides
    // what a missing caret means.
    const auto readCaret = [&]() -> AXError {
        GError* caretError = nullptr;
        const int offset = session_->caretOffset(accessible(), text, &caretError);
        if (const AXError failed = classify(caretError); failed != AXError::success)
            return failed;
        if (offset >= 0)
            caret = offset;
        return AXError::success;
    };
    if (selections > 0) {
        // `error` can be used again because classify() gave success, which means that no error was
        // set.
        AtspiRange* selected = session_->selection(accessible(), text, &error);
        if (const AXError failed = classify(error); failed != AXError::success) {
            g_free(selected);
            return failed;
        }
        // The ends are put in order, so a selection reported as 9 to 4 becomes 4 to 9. A missing
        // range becomes 0 to 0, which counts as empty and falls through to the caret.
        int start = selected ? std::min(selected->start_offset, selected->end_offset) : 0;
        int end = selected ? std::max(selected->start_offset, selected->end_offset) : 0;
        g_free(selected);
        // An empty selection is none: the caret tells where the user is.
        if (start < end) {
            // For Chromium the reported ends are corrected with the help of the caret before they
            // are converted. The extra caret call is made for this toolkit only, and without a
            // caret the ends stay as reported.
            if (session_->toolkitOf(accessible()) == QLatin1String("Chromium")) {
                if (const AXError failed = readCaret(); failed != AXError::success)
                    return failed;
                if (caret)
                    std::tie(start, end) = offsets.undoSelectionUndercount(start, end, *caret);
            }
            // The length is the difference of the converted ends, not end - start. Where an
            // application counts an emoji as one character, selecting "ab" after a leading emoji
            // is 1 to 3 in its offsets, but location 2 and length 4 - 2 = 2 in UTF-16.
            const int64_t from = offsets.toUtf16(start);
            range = AXRange{from, offsets.toUtf16(end) - from};
            return AXError::success;
        }
    }
    if (const AXError failed = readCaret(); failed != AXError::success)
        return failed;
    if (!caret)
        return AXError::noValue;
    range = AXRange{offsets.toUtf16(*caret), 0};
    return AXError::success;
}

// Position and size come from the same rectangle, converted from desktop pixels to accessibility
// space. Any name but kPosition gives the size, so callers must pass only those two.
AXAnswer AtspiElement::frame(const QString& name) const {
    QRect pixels;
    if (const AXError failed = AtspiGeometry(*session_, accessible()).frame(pixels);
        failed != AXError::success)
        return AXAnswer::failed(failed);
    const QRectF rect = DesktopCoordinates::toAccessibilitySpace(pixels);
    if (name == kPosition)
        return AXAnswer{AXError::success, rect.topLeft()};
    return AXAnswer{AXError::success, rect.size()};
}

// Gives the box of a range of text in accessibility space. The range is checked against the text
// just read before any offset is derived from it, and an empty range asks for the caret's box
// instead of a range's.
AXAnswer AtspiElement::bounds(const AXRange& range) const {
    auto textInterface = text();
    if (!textInterface)
        return AXAnswer::failed(AXError::parameterizedAttributeUnsupported);
    std::optional<AtspiTextOffsets> offsets;
    if (const AXError failed = value(textInterface.get(), offsets); failed != AXError::success)
        return AXAnswer::failed(failed);
    if (!isIn(range, offsets->text()))
        return AXAnswer::failed(AXError::illegalArgument);
    const AtspiGeometry geometry(*session_, accessible());
    // The search for the line break below starts one unit before the caret. In "ab\ncd" with the
    // caret at 4 it finds the break at 2, so the paragraph begins at 3. At location 0 the search
    // is skipped, because QString::lastIndexOf takes -1 as the last character and would search the
    // whole text.
    const int start = offsets->toOffset(range.location);
    // Where the caret's paragraph begins.
    const qsizetype lineBreak =
        range.location > 0 ? offsets->text().lastIndexOf(QChar('\n'), qsizetype(range.location) - 1) : -1;
    QRect pixels;
    // Without an earlier line break `lineBreak` is -1, and lineBreak + 1 gives 0, the start of the
    // text. The caret's box also gets the end of the text, as a caret there has no character after
    // it.
    const AXError failed =
        range.length == 0
            ? geometry.caretBox(textInterface.get(), start, offsets->toOffset(offsets->text().size()),
                                offsets->toOffset(lineBreak + 1), pixels)
            : geometry.rangeBox(textInterface.get(), start, offsets->toOffset(range.location + range.length),
                                pixels);
    if (failed != AXError::success)
        return AXAnswer::failed(failed);
    return AXAnswer{AXError::success, DesktopCoordinates::toAccessibilitySpace(pixels)};
}

AXAnswer AtspiElement::title() const {
    GError* error = nullptr;
    // The string is taken over before the error is looked at, so it has an owner on the failing
    // path too.
    QString name = takeString(atspi_accessible_get_name(accessible(), &error));
    if (const AXError failed = classify(error); failed != AXError::success)
        return AXAnswer::failed(failed);
    return AXAnswer{AXError::success, name};
}

AXAnswer AtspiElement::attribute(const QString& name) const {
    if (kind_ == Kind::systemWide) {
        if (name != kFocusedUIElement)
            return AXAnswer::failed(AXError::attributeUnsupported);
        // When the frontmost process is known but has no accessible application, the answer is
        // noValue. The session is asked with an empty reference only when no frontmost process is
        // known.
        if (auto pid = session_->frontmostProcess()) {
            if (auto application = session_->applicationOf(*pid))
                return session_->focusedElementOf(application);
            return AXAnswer::failed(AXError::noValue);
        }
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

    // A subrole exists for password fields only. Other objects answer noValue, not
    // attributeUnsupported, because attributeNames() lists the subrole for each object.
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
        // The state is asked only for the one role whose name depends on it, which spares the
        // other roles the lookup.
        const bool multiLine = role == ATSPI_ROLE_TEXT && hasState(ATSPI_STATE_MULTI_LINE);
        return AXAnswer{AXError::success, roleName(role, multiLine)};
    }
    if (name == kTitle)
        return title();
    if (name == kFocused)
        return AXAnswer{AXError::success, hasState(ATSPI_STATE_FOCUSED)};
    if (name == kPosition || name == kSize)
        return frame(name);
    // These four attributes share one reading of the text, so the selection is converted and cut
    // out of exactly the content it was measured against.
    if (name == kValue || name == kNumberOfCharacters || name == kSelectedText ||
        name == kSelectedTextRange) {
        auto textInterface = text();
        if (!textInterface)
            return AXAnswer::failed(AXError::attributeUnsupported);
        std::optional<AtspiTextOffsets> offsets;
        if (const AXError failed = value(textInterface.get(), offsets); failed != AXError::success)
            return AXAnswer::failed(failed);
        const QString& content = offsets->text();
        if (name == kValue)
            return AXAnswer{AXError::success, content};
        if (name == kNumberOfCharacters)
            return AXAnswer{AXError::success, int64_t(content.size())};
        AXRange range;
        if (const AXError failed = selection(textInterface.get(), *offsets, range);
            failed != AXError::success)
            return AXAnswer::failed(failed);
        if (name == kSelectedTextRange)
            return AXAnswer{AXError::success, range};
        // In "hello world" the range {6, 5} gives "world". A bare caret has length 0 and gives an
        // empty string with success.
        return AXAnswer{AXError::success, content.mid(qsizetype(range.location), qsizetype(range.length))};
    }
    return AXAnswer::failed(AXError::attributeUnsupported);
}

AXAnswer AtspiElement::parameterizedAttribute(const QString& name, const AXValue& parameter) const {
    if (kind_ != Kind::object)
        return AXAnswer::failed(AXError::parameterizedAttributeUnsupported);
    if (name != kBoundsForRange && name != kStringForRange)
        return AXAnswer::failed(AXError::parameterizedAttributeUnsupported);
    const auto* range = parameter.as<AXRange>();
    // An unsupported name is reported before a parameter of the wrong type, so callers can tell
    // the two apart.
    if (!range)
        return AXAnswer::failed(AXError::illegalArgument);
    if (name == kBoundsForRange)
        return bounds(*range);
    // The text comes through attribute(), so an object without a Text interface fails here with
    // attributeUnsupported. On success the value is a QString, which the dereference below relies
    // on.
    AXAnswer whole = attribute(kValue);
    if (!whole.ok())
        return whole;
    const QString& content = *whole.value.as<QString>();
    if (!isIn(*range, content))
        return AXAnswer::failed(AXError::illegalArgument);
    return AXAnswer{AXError::success, content.mid(qsizetype(range->location), qsizetype(range->length))};
}

AXAnswer AtspiElement::isAttributeSettable(const QString& name) const {
    if (kind_ != Kind::object)
        return AXAnswer{AXError::success, false};
    if (name == kValue || name == kSelectedText) {
        // An editable field without EditableText (KDE's text editor, Chromium's fields) is
        // written by selecting and pasting: it is as settable as one with it.
        if (!text())
            return AXAnswer{AXError::success, false};
        // hasState() gives false for an application that does not answer. The ping turns that case
        // into an error, so that it is not reported as a read-only field.
        if (const AXError failed = session_->ping(accessible()); failed != AXError::success)
            return AXAnswer::failed(failed);
        return AXAnswer{AXError::success, hasState(ATSPI_STATE_EDITABLE)};
    }
    // Selecting needs the Text interface only, so a read-only text counts as settable here.
    if (name == kSelectedTextRange)
        return AXAnswer{AXError::success, bool(text())};
    return AXAnswer{AXError::success, false};
}

AXError AtspiElement::setAttribute(const QString& name, const AXValue& newValue) const {
    if (kind_ != Kind::object)
        return AXError::attributeUnsupported;
    // What is read after a write must be asked again.
    session_->closeSnapshot();
    if (name == kValue) {
        const auto* content = newValue.as<QString>();
        auto editable = editableText();
        if (!content)
            return AXError::illegalArgument;
        // isAttributeSettable() may have said yes to this field. This error tells the caller that
        // a direct write is not possible.
        if (!editable)
            return AXError::attributeUnsupported;
        // The temporary QByteArray from toUtf8() lives until the end of the full call expression,
        // so its pointer stays valid for the whole call.
        GError* error = nullptr;
        const bool done =
            atspi_editable_text_set_text_contents(editable.get(), content->toUtf8().constData(), &error);
        if (const AXError failed = classify(error); failed != AXError::success)
            return failed;
        // A refusal can come without a GError, as a plain false, and must not pass for success.
        return done ? AXError::success : AXError::failure;
    }
    if (name == kSelectedTextRange) {
        const auto* range = newValue.as<AXRange>();
        return range ? select(*range) : AXError::illegalArgument;
    }
    if (name == kSelectedText) {
        const auto* replacement = newValue.as<QString>();
        return replacement ? replaceSelection(*replacement) : AXError::illegalArgument;
    }
    return AXError::attributeUnsupported;
}

// Sets the caret for an empty range and a selection for any other. The range is checked against a
// fresh reading of the text and converted to the application's offsets before anything is sent.
AXError AtspiElement::select(const AXRange& range) const {
    auto textInterface = text();
    if (!textInterface)
        return AXError::attributeUnsupported;
    std::optional<AtspiTextOffsets> offsets;
    if (const AXError failed = value(textInterface.get(), offsets); failed != AXError::success)
        return failed;
    if (!isIn(range, offsets->text()))
        return AXError::illegalArgument;
    const int start = offsets->toOffset(range.location);
    const int end = offsets->toOffset(range.location + range.length);
    GError* error = nullptr;
    bool done;
    if (start == end) {
        done = atspi_text_set_caret_offset(textInterface.get(), start, &error);
    } else {
        // An existing selection is changed in place at index 0, because adding one could leave the
        // old one beside it. With no selection there is no index 0 to change, so one is added.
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

// Needs both interfaces: Text to find the selection and EditableText to change it. With only a
// caret, start equals end, the deletion is skipped and the text is inserted there.
AXError AtspiElement::replaceSelection(const QString& replacement) const {
    auto textInterface = text();
    auto editable = editableText();
    if (!textInterface || !editable)
        return AXError::attributeUnsupported;
    std::optional<AtspiTextOffsets> offsets;
    if (const AXError failed = value(textInterface.get(), offsets); failed != AXError::success)
        return failed;
    AXRange range;
    if (const AXError failed = selection(textInterface.get(), *offsets, range); failed != AXError::success)
        return failed;
    const int start = offsets->toOffset(range.location);
    const int end = offsets->toOffset(range.location + range.length);
    // Replacing is a deletion and an insertion. A deletion that did not happen stops here,
    // before the insertion could double the text; an insertion that was refused puts the
    // deleted text back, so the selection is never simply lost. A call that timed out may still
    // be carried out by the application: nothing more is sent after it, the caller reads back.
    GError* error = nullptr;
    if (end > start) {
        const bool deleted = atspi_editable_text_delete_text(editable.get(), start, end, &error);
        if (const AXError failed = classify(error); failed != AXError::success)
            return failed;
        if (!deleted)
            return AXError::failure;
    }
    // The length of the inserted text: libatspi documents it in bytes and ATK's bridge (GTK,
    // Gecko) takes bytes, but Qt's bridge takes it in its own characters, UTF-16 units; a length
    // in the wrong unit cuts the text short or appends whatever follows it in memory.
    const bool countsQtCharacters = session_->toolkitOf(accessible()).startsWith(QLatin1String("Qt"));
    // Serves both the replacement and the putting back of deleted text, at `start` each time,
    // since that is where the deletion left its gap. `bytes` is a named variable so that the
    // pointer and the length describe the same live buffer. For "€uro" the length is 4 in Qt's
    // units and 6 in bytes.
    const auto insert = [&](const QString& inserted) {
        const QByteArray bytes = inserted.toUtf8();
        const int length = countsQtCharacters ? int(inserted.size()) : int(bytes.size());
        GError* insertError = nullptr;
        const bool done =
            atspi_editable_text_insert_text(editable.get(), start, bytes.constData(), length, &insertError);
        const AXError failed = classify(insertError);
        return failed != AXError::success ? failed : done ? AXError::success : AXError::failure;
    };
    if (const AXError failed = insert(replacement); failed != AXError::success) {
        // Nothing is put back after a time-out, since the insertion may still happen and the field
        // would then hold both texts. The result of putting back is ignored: the caller gets the
        // failure of the insertion itself.
        if (end > start && failed != AXError::cannotComplete)
            insert(offsets->text().mid(qsizetype(range.location), qsizetype(range.length)));
        return failed;
    }
    // As when typing over a selection, the caret ends right after the inserted text.
    GError* caretError = nullptr;
    // lengthOf() measures the replacement in the application's offsets, not in UTF-16 units. With
    // start 5 and "abc" inserted the caret goes to 8. An error here is dropped, because the text
    // is already written and reporting a failure could make the caller write it again.
    atspi_text_set_caret_offset(textInterface.get(), start + offsets->lengthOf(replacement), &caretError);
    g_clear_error(&caretError);
    return AXError::success;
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
    // The interface getters below give an empty reference and no error, so without the ping a
    // silent application would look like an object with few attributes.
    if (const AXError failed = session_->ping(accessible()); failed != AXError::success)
        return failed;
    names = {kRole, kSubrole, kTitle, kFocused};
    // Position and size are offered only with a Component interface, and the text attributes only
    // with a Text interface. Anything else answers with the four basic names.
    if (auto component =
            GObjectRef<AtspiComponent>::adopt(atspi_accessible_get_component_iface(accessible())))
        names << kPosition << kSize;
    if (text())
        names << kValue << kNumberOfCharacters << kSelectedText << kSelectedTextRange;
    return AXError::success;
}

// `names` is left as it was passed in when there is nothing to add: for the system-wide element,
// for applications and for objects without text. All of these still count as success.
AXError AtspiElement::parameterizedAttributeNames(QStringList& names) const {
    if (kind_ != Kind::object)
        return AXError::success;
    if (const AXError failed = session_->ping(accessible()); failed != AXError::success)
        return failed;
    if (text())
        names = {kBoundsForRange, kStringForRange};
    return AXError::success;
}

} // namespace corvelle
