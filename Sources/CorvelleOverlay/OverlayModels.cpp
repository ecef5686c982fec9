/*
 * Turns the suggestion store's phases into what the badge and the card display, and holds those
 * values for the views. IndicatorState::from() and CardContent::from() translate a phase, and
 * TextGeometry::from() takes the usable rectangles out of its context. The two models store the
 * results and emit changed() when a value really differs, so equality between states and contents
 * decides whether the views hear of an update. CardContent::replacement() adds a shortcut that
 * spares a suggestion already on the card a second word diff.
 */
#include "CorvelleOverlay/OverlayModels.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace corvelle {

// MARK: IndicatorState

IndicatorState IndicatorState::ready(qsizetype wordsSaved) {
    // Ready, tooLong and applied share one number field; the case tells whether it means words
    // saved or the length of the text.
    IndicatorState state(Case::ready);
    state.number_ = wordsSaved;
    return state;
}

IndicatorState IndicatorState::tooLong(qsizetype words) {
    IndicatorState state(Case::tooLong);
    state.number_ = words;
    return state;
}

IndicatorState IndicatorState::applied(qsizetype wordsSaved) {
    IndicatorState state(Case::applied);
    state.number_ = wordsSaved;
    return state;
}

IndicatorState IndicatorState::failed(QString message) {
    IndicatorState state(Case::failed);
    state.message_ = std::move(message);
    return state;
}

IndicatorState IndicatorState::tip(FirstUseTip tip) {
    IndicatorState state(Case::tip);
    state.tip_ = tip;
    return state;
}

// Ready and idle give nothing, so the caller has to choose what the badge shows for them. The
// as<>() results are dereferenced unchecked because the switch has already matched the case.
std::optional<IndicatorState> IndicatorState::from(const SuggestionPhase& phase) {
    using P = SuggestionPhase;
    switch (phase.kind()) {
    case P::Case::watching:
        return watching();
    case P::Case::analyzing:
        return analyzing();
    case P::Case::streaming:
        return streaming();
    case P::Case::applying:
        return applying();
    case P::Case::polished:
        return polished();
    case P::Case::copiedToClipboard:
        return copied();
    case P::Case::tooLong:
        return tooLong(phase.as<P::TooLong>()->words);
    case P::Case::applied:
        return applied(phase.as<P::Applied>()->wordsSaved);
    case P::Case::failed:
        return failed(phase.as<P::Failed>()->message);
    case P::Case::ready:
    case P::Case::idle:
        return std::nullopt;
    }
    return std::nullopt;
}

IndicatorState::Kind IndicatorState::kind() const {
    switch (case_) {
    case Case::watching:
        return Kind::watching;
    // These three look alike to anyone who asks only for the kind, so going from analyzing to
    // streaming changes the state but not its kind.
    case Case::analyzing:
    case Case::streaming:
    case Case::applying:
        return Kind::working;
    case Case::ready:
        return Kind::ready;
    case Case::polished:
        return Kind::polished;
    case Case::tooLong:
        return Kind::tooLong;
    case Case::applied:
        return Kind::applied;
    case Case::copied:
        return Kind::copied;
    case Case::failed:
        return Kind::failed;
    case Case::tip:
        return Kind::tip;
    }
    return Kind::watching;
}

// Compares just the value that belongs to the case. A new case with a value needs a branch here
// and in hash(), or two different states would pass for equal and the model would not announce the
// change.
bool IndicatorState::operator==(const IndicatorState& other) const {
    if (case_ != other.case_)
        return false;
    switch (case_) {
    case Case::ready:
    case Case::tooLong:
    case Case::applied:
        return number_ == other.number_;
    case Case::failed:
        return message_ == other.message_;
    case Case::tip:
        return tip_ == other.tip_;
    default:
        return true;
    }
}

// Uses the same values as operator==, so equal states have equal hashes.
size_t IndicatorState::hash() const {
    size_t seed = qHash(int(case_));
    switch (case_) {
    case Case::ready:
    case Case::tooLong:
    case Case::applied:
        return qHashMulti(seed, qint64(number_));
    case Case::failed:
        return qHashMulti(seed, message_);
    case Case::tip:
        // The length is passed along, so the raw value need not end in a null character.
        return qHashMulti(seed, QString::fromLatin1(rawValue(tip_).data(), qsizetype(rawValue(tip_).size())));
    default:
        return seed;
    }
}

// MARK: IndicatorModel

template <class T> void IndicatorModel::assign(T& field, const T& value) {
    // An unchanged value emits nothing, which also ends the loop when a listener sets the same
    // value again.
    if (field == value)
        return;
    // Stored before the signal, so listeners read the new value. Every changed field sends its own
    // signal: setting three of them can make three, and listeners may see the first before the
    // others are set.
    field = value;
    emit changed();
}

void IndicatorModel::setState(const IndicatorState& value) {
    assign(state_, value);
}
void IndicatorModel::setIsHovering(bool value) {
    assign(isHovering_, value);
}
void IndicatorModel::setIsMessagePinned(bool value) {
    assign(isMessagePinned_, value);
}
void IndicatorModel::setPolishedSettled(bool value) {
    assign(polishedSettled_, value);
}
void IndicatorModel::setAppliedDelay(double value) {
    assign(appliedDelay_, value);
}
void IndicatorModel::setEpoch(qint64 value) {
    assign(epoch_, value);
}
void IndicatorModel::setIsCardPresented(bool value) {
    assign(isCardPresented_, value);
}
void IndicatorModel::setGrowsLeading(bool value) {
    assign(growsLeading_, value);
}
void IndicatorModel::setBadgeOffset(QPointF value) {
    // Compares the coordinates exactly, since QPointF's own == treats nearly equal points as the
    // same and would swallow tiny moves.
    if (badgeOffset_.x() == value.x() && badgeOffset_.y() == value.y())
        return;
    badgeOffset_ = value;
    emit changed();
}
void IndicatorModel::setLinePlace(const std::optional<LinePlace>& value) {
    assign(linePlace_, value);
}
void IndicatorModel::setReduceMotion(bool value) {
    assign(reduceMotion_, value);
}

// Hovering or a pinned message opens the pill, but an open card or the applied state keeps it
// closed even then.
bool IndicatorModel::isPillExpanded() const {
    return (isHovering_ || isMessagePinned_) && !isCardPresented_ &&
           state_.which() != IndicatorState::Case::applied;
}

// MARK: Card content

ReadySuggestion::ReadySuggestion(Suggestion s)
    : suggestion(std::move(s)), segments(WordDiff::diff(suggestion.original, suggestion.revised)),
      original{suggestion.original, suggestion.context.kind(),
               suggestion.context.kind() == WritingKind::message ? suggestion.tells : QList<TextRange>{}},
      readability(WordDiff::wordCount(suggestion.original), WordDiff::wordCount(suggestion.revised)) {}

// The context is left out, so a suggestion whose field has moved still equals the one shown. The
// segments and the word counts follow from the two texts and need no comparison.
bool ReadySuggestion::operator==(const ReadySuggestion& other) const {
    const Suggestion& a = suggestion;
    const Suggestion& b = other.suggestion;
    return a.id == b.id && a.original == b.original && a.revised == b.revised && a.rationale == b.rationale &&
           a.tells == b.tells;
}

CardContent CardContent::analyzing(OriginalText original) {
    CardContent content;
    content.kind_ = Kind::analyzing;
    content.original_ = std::move(original);
    return content;
}

CardContent CardContent::streaming(OriginalText original, QString partial) {
    CardContent content;
    content.kind_ = Kind::streaming;
    content.original_ = std::move(original);
    content.partial_ = std::move(partial);
    return content;
}

CardContent CardContent::ready(ReadySuggestion suggestion) {
    CardContent content;
    content.kind_ = Kind::ready;
    // The original stays inside the suggestion; original_ is left empty here, which is why
    // original() looks at ready_ first.
    content.ready_ = std::move(suggestion);
    return content;
}

const OriginalText& CardContent::original() const {
    return ready_ ? ready_->original : original_;
}

// Phases that have no card content of their own, such as watching or applied, give nothing.
std::optional<CardContent> CardContent::from(const SuggestionPhase& phase) {
    using P = SuggestionPhase;
    if (const auto* ready = phase.as<P::Ready>())
        return CardContent::ready(ReadySuggestion(ready->suggestion));
    // Applying gives the same content as ready, so the rewrite stays on the card while it is put
    // into the text.
    if (const auto* applying = phase.as<P::Applying>())
        return CardContent::ready(ReadySuggestion(applying->suggestion));
    if (const auto* streaming = phase.as<P::Streaming>())
        return CardContent::streaming({streaming->context.text, streaming->context.kind(), {}},
                                      streaming->partial);
    if (const auto* analyzing = phase.as<P::Analyzing>()) {
        const WritingKind kind = analyzing->context.kind();
        // Tells are withheld for prompts here, while a ready suggestion keeps them for messages
        // only.
        return CardContent::analyzing({analyzing->context.text, kind,
                                       kind == WritingKind::prompt ? QList<TextRange>{} : analyzing->tells});
    }
    return std::nullopt;
}

// No value means that the card keeps what it has, either because the phase has no content or
// because nothing visible would change. A card that shows a rewrite therefore still shows it when
// the phase turns to applied.
std::optional<CardContent> CardContent::replacement(const SuggestionPhase& phase,
                                                    const std::optional<CardContent>& current) {
    using P = SuggestionPhase;
    const Suggestion* suggestion = nullptr;
    if (const auto* ready = phase.as<P::Ready>())
        suggestion = &ready->suggestion;
    else if (const auto* applying = phase.as<P::Applying>())
        suggestion = &applying->suggestion;
    // The same suggestion keeps its computed diff, also when its field moved.
    if (suggestion && current && current->kind() == Kind::ready) {
        // Done before from(), which would run the word diff just to find the result equal. Going
        // from ready to applying with the same suggestion ends here.
        const Suggestion& shown = current->readySuggestion().suggestion;
        if (shown.id == suggestion->id && shown.original == suggestion->original &&
            shown.revised == suggestion->revised && shown.rationale == suggestion->rationale &&
            shown.tells == suggestion->tells)
            return std::nullopt;
    }
    auto next = from(phase);
    if (!next)
        return std::nullopt;
    if (!current)
        return next;
    // Catches repeats of the analyzing and streaming contents, whose comparison needs no diff.
    if (*next == *current)
        return std::nullopt;
    return next;
}

bool CardContent::operator==(const CardContent& other) const {
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case Kind::analyzing:
        return original_ == other.original_;
    case Kind::streaming:
        return original_ == other.original_ && partial_ == other.partial_;
    case Kind::ready:
        // ready() sets both the kind and the value, so the value is present on both sides here.
        return *ready_ == *other.ready_;
    }
    return false;
}

// MARK: CardModel

template <class T> void CardModel::assign(T& field, const T& value) {
    // Contents are compared by their own operator==, so one that differs only in its suggestion's
    // context is not stored and emits nothing.
    if (field == value)
        return;
    field = value;
    emit changed();
}

void CardModel::setContent(const std::optional<CardContent>& value) {
    assign(content_, value);
}
void CardModel::setIsApplying(bool value) {
    assign(isApplying_, value);
}
void CardModel::setDiffStyle(DiffText::Style value) {
    assign(diffStyle_, value);
}
void CardModel::setPlacement(CardPlacement value) {
    assign(placement_, value);
}
void CardModel::setReduceMotion(bool value) {
    assign(reduceMotion_, value);
}
void CardModel::setBodyMaxHeight(double value) {
    assign(bodyMaxHeight_, value);
}

// MARK: TextGeometry

std::optional<TextGeometry> TextGeometry::from(const TextContext& context) {
    TextGeometry geometry;
    // A caret without height gives no line to align with and is dropped, so the last line takes
    // its place; a width of zero is normal for a caret.
    if (context.caretRect && context.caretRect->height() > 0)
        geometry.caret = context.caretRect;
    geometry.lastLine = context.anchorRect;
    geometry.field = context.elementFrame;
    // Any one of the three rectangles is enough to place the overlay; with none there is nowhere
    // to put it.
    if (!geometry.caret && !geometry.lastLine && !geometry.field)
        return std::nullopt;
    return geometry;
}

// The last line's left edge is the start of the caret's line only if both are on the same line, so
// a caret elsewhere in the text gives nothing.
std::optional<qreal> TextGeometry::lineStart() const {
    if (!lastLine)
        return std::nullopt;
    if (!caret)
        return lastLine->left();
    const qreal caretMid = caret->y() + caret->height() / 2;
    const qreal lineMid = lastLine->y() + lastLine->height() / 2;
    // The middles may differ by half the taller height. With both 17 points high the limit is 8.5:
    // a caret 3 points off is on the line, one 20 points off is not.
    if (std::abs(caretMid - lineMid) <= std::max(caret->height(), lastLine->height()) / 2)
        return std::min(caret->left(), lastLine->left());
    return std::nullopt;
}

bool TextGeometry::operator==(const TextGeometry& other) const {
    return sameRect(caret, other.caret) && sameRect(lastLine, other.lastLine) && sameRect(field, other.field);
}

QString logName(const SuggestionPhase& phase) {
    // Indexed by the phase's case number, so the names have to stay in the order of
    // SuggestionPhase::Case. A case added there needs its name at the same position, or the lookup
    // gives a wrong name or reads past the end.
    static const char* const names[] = {"watching",          "analyzing", "streaming", "ready",
                                        "applying",          "polished",  "tooLong",   "applied",
                                        "copiedToClipboard", "failed",    "idle"};
    return QString::fromLatin1(names[int(phase.kind())]);
}

} // namespace corvelle
