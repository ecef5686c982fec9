/*
 * Draws and animates a demonstration in which a message is edited word by word beside a column of
 * principle chips. follow() turns the timeline's present state into targets for animated values
 * and keyed layouts, and the painting and measuring methods read those values at the instant they
 * are given. A change of the timeline therefore shows once follow() has run. Painting goes in
 * numbered parts from back to front. The card's background must come before its contents, because
 * it records whether the painter's place on the device has changed, and the words use that to
 * decide if a kept picture will do.
 */
#include "CorvelleAppUI/Onboarding/Demos/OnboardingBeforeAfterScene.h"

#include "CorvelleAppUI/Onboarding/Demos/OnboardingAvatar.h"
#include "CorvelleAppUI/Onboarding/OnboardingBlurSlideModifier.h"
#include "CorvelleAppUI/Onboarding/OnboardingCardModifier.h"
#include "CorvelleAppUI/Onboarding/OnboardingFlowLayout.h"
#include "CorvelleAppUI/Onboarding/OnboardingReadabilityBadge.h"
#include "CorvelleAppUI/Onboarding/OnboardingReplyTag.h"
#include "CorvelleAppUI/Onboarding/OnboardingSceneText.h"
#include "CorvelleAppUI/Onboarding/OnboardingShimmerRing.h"
#include "CorvelleOverlay/CardChrome.h"
#include "CorvelleShared/Theme/ColorMix.h"
#include "CorvelleShared/Theme/Symbols.h"
#include "CorvelleUIKit/Drawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace corvelle {

namespace {

using Kind = OnboardingEditSegment::Kind;
using Style = OnboardingDiffWord::Style;
namespace Text = OnboardingSceneText;

// These distances are shared by layout, painting and the areas to repaint, so a change here moves
// all three together. The card, for example, starts at 28 + 12 = 40, below the tabs.
constexpr double tabHeight = 28;
constexpr double cardTop = tabHeight + 12;
constexpr double cardPadding = 20;
constexpr double headerHeight = 32;
constexpr double lineSpacing = 5;
// How far a tell's band reaches towards a neighbour it joins: half the gap and 1.5 more. Two
// joined words both do this, so their bands overlap by 3 in the middle of the gap and read as one.
constexpr double tellReach = OnboardingBeforeAfterScene::wordSpacing * 0.5 + 1.5;

// Measuring and painting both take the font from here. If they differed, the words would no longer
// fit the frames laid out for them.
QFont wordFont() {
    return Drawing::font(OnboardingBeforeAfterScene::wordFontSize);
}

// Packs both numbers into one key: example 2 and token 17 give 200017. Dividing by 100000 gives
// the example back, and the keys of one example lie side by side in an ordered map; follow() and
// wordsMoving() rely on this. Token ids must stay within 0…99999 or examples would run into each
// other.
int lookKey(int example, int token) {
    return example * 100000 + token;
}

// Presence counts the other way from the modifier: 1 is fully there and leaves the content
// unchanged, 0 is the whole of `active`. At a presence of 0.25 the content is three quarters of
// the way to `active`.
OnboardingBlurSlideModifier transition(const OnboardingBlurSlideModifier& active, double presence) {
    return OnboardingBlurSlideModifier::towards(active, 1 - presence);
}

// A rectangle with its own radius at each corner (leading top and bottom, trailing top and bottom).
QPainterPath band(const QRectF& r, double leading, double trailing) {
    // Runs clockwise from just after the top-left corner. Each curve has the corner itself as its
    // control point, so a radius of 0 shrinks the curve to nothing and leaves a square corner,
    // which is what a joined band needs.
    QPainterPath path;
    path.moveTo(r.left() + leading, r.top());
    path.lineTo(r.right() - trailing, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + trailing));
    path.lineTo(r.right(), r.bottom() - trailing);
    path.quadTo(r.bottomRight(), QPointF(r.right() - trailing, r.bottom()));
    path.lineTo(r.left() + leading, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - leading));
    path.lineTo(r.left(), r.top() + leading);
    path.quadTo(r.topLeft(), QPointF(r.left() + leading, r.top()));
    path.closeSubpath();
    return path;
}

// The row's height is worked out from this block and the reply is painted with it, so both must
// pass the same width or the text would outgrow its card.
TextBlock replyText(const OnboardingEditExample& example, double width) {
    return OnboardingSceneText::block(example.reply.text, Drawing::font(13.5), width);
}

// What a word's transition is drawn about: its frame with room for the band around it.
QRectF wordBounds(const QRectF& frame) {
    // A band that joins nothing takes 2 of the 4 at each side, and 1 of the 2 above and below.
    return frame.adjusted(-4, -2, 4, 2);
}

constexpr double replyIndent = 22;
// What is left beside the avatar: 14 of padding at each side, the avatar's 26 and a gap of 10. A
// row 400 wide leaves 336 for the text. paintReply() places its contents by the same numbers.
double replyTextWidth(double rowWidth) {
    return rowWidth - 28 - 26 - 10;
}

} // namespace

OnboardingBeforeAfterScene::OnboardingBeforeAfterScene(const OnboardingBeforeAfterTimeline& timeline)
    : timeline_(timeline) {
    // A message, or a badge, coming in waits until the one before it has gone: two texts are
    // never drawn in one place.
    messages_.setEntriesWaitForExits(true);
    status_.setEntriesWaitForExits(true);
    // Runs as a snapshot, so the first state is taken without curves and nothing animates in when
    // the scene appears.
    follow(std::nullopt, {}, false, true);
}

// A new width moves the line breaks, the tabs and the card at once, so every target is set again
// without a curve: the scene follows a resize directly and does not glide after it. The early
// return matters, since setting the same width again would cut short the animations under way.
void OnboardingBeforeAfterScene::setWidth(double width) {
    if (width == width_)
        return;
    width_ = width;
    follow(std::nullopt, {}, reduceMotion_, true);
}

// The height affects chipLayout(), which squeezes the chips to fit it. As with the width, the new
// layout is taken without a curve and an unchanged value leaves running animations alone.
void OnboardingBeforeAfterScene::setAvailableHeight(double height) {
    if (height == availableHeight_)
        return;
    availableHeight_ = height;
    follow(std::nullopt, {}, reduceMotion_, true);
}

// Adds up the tabs from the left, each as wide as its label and 24 of padding, with gaps of 6.
// With labels 40 and 50 wide, the first tab spans 0 to 64 and the second starts at 70 and is 74
// wide. An id that is not in the list gives an empty rectangle.
QRectF OnboardingBeforeAfterScene::tabFrame(int example) const {
    const QFont font = Drawing::font(12.5, QFont::DemiBold);
    double x = 0;
    for (const auto& each : OnboardingEditExample::all()) {
        const double w = 12 + Text::width(each.label, font) + 12;
        if (each.id == example)
            return QRectF(x, 0, w, tabHeight);
        x += w + 6;
    }
    return {};
}

QRectF OnboardingBeforeAfterScene::replayFrame() const {
    return QRectF(leftWidth() - 28, 0, 28, 28);
}

// Frames are relative to the message's own top-left corner and come in the order of `words`;
// follow() pairs the two lists by position. messageHeight() measures words in the same way, and
// the two must agree or the card would not fit its text.
std::vector<std::pair<int, QRectF>>
OnboardingBeforeAfterScene::wordLayout(const QList<OnboardingEditWord>& words) const {
    const QFontMetricsF metrics(wordFont());
    QList<QSizeF> sizes;
    sizes.reserve(words.size());
    // Rounding the height up gives every line the same whole height, whatever fraction the font's
    // metrics have.
    for (const auto& word : words)
        sizes.append(QSizeF(metrics.horizontalAdvance(word.token.text), std::ceil(metrics.height())));
    const QList<QPointF> positions =
        OnboardingFlowLayout{wordSpacing, lineSpacing}.positions(sizes, cardInnerWidth());
    std::vector<std::pair<int, QRectF>> frames;
    frames.reserve(std::size_t(words.size()));
    for (qsizetype k = 0; k < words.size(); ++k)
        frames.push_back({words[k].token.id, QRectF(positions[k], sizes[k])});
    return frames;
}

// Words that are added have one look for being away, and all other tokens another. transition()
// blends from it by presence, so a word comes from the same look it leaves to. Reduced motion is
// applied here, which gives painting and words() the same result.
OnboardingBlurSlideModifier
OnboardingBeforeAfterScene::wordTransition(const OnboardingEditToken& token) const {
    const OnboardingBlurSlideModifier look = token.kind == Kind::add
                                                 ? OnboardingBlurSlideModifier{0, 7, 7, 0, 0.85}
                                                 : OnboardingBlurSlideModifier{0, -5, 6, 0, 0.6};
    return look.under(MotionPolicy{reduceMotion_});
}

QRectF OnboardingBeforeAfterScene::messageArea(int example) const {
    return QRectF(0, 0, cardInnerWidth(), messageHeight(example));
}

// Depends on the words visible at the timeline's present progress, so the height changes as words
// are added and removed. The example is used as an index here and compared with an id in
// tabFrame(), so ids must follow the order of the list from 0.
double OnboardingBeforeAfterScene::messageHeight(int example) const {
    const auto& all = OnboardingEditExample::all();
    const QList<OnboardingEditWord> words =
        OnboardingBeforeAfterTimeline::visibleWords(all[example], timeline_.progress());
    const QFontMetricsF metrics(wordFont());
    QList<QSizeF> sizes;
    for (const auto& word : words)
        sizes.append(QSizeF(metrics.horizontalAdvance(word.token.text), std::ceil(metrics.height())));
    return OnboardingFlowLayout{wordSpacing, lineSpacing}.size(sizes, cardInnerWidth()).height();
}

// The fixed parts come to 20 + 32 + 14 + 20 = 86. A message up to 84 high therefore stays within
// the minimum of 170, and one 90 high makes the card 176.
double OnboardingBeforeAfterScene::cardHeight(int example) const {
    return std::max(170.0, cardPadding + headerHeight + 14 + messageHeight(example) + cardPadding);
}

// The number is the badge's key in status_, so a different number replaces one badge by another. 1
// is "Draft", before the first beat; 2 is "Polishing"; 3 is the readability badge. Being settled
// is tested first and wins whatever the beat is.
int OnboardingBeforeAfterScene::statusKind() const {
    const auto& p = timeline_.progress();
    if (p.settled)
        return 3;
    return p.beat < 0 ? 1 : 2;
}

// Stacks the chips below the heading, in two passes: the natural heights are needed in full before
// it is known how much has to be taken away. The frames start at x = 0, and paintPart() moves the
// painter to the column.
std::vector<std::pair<int, QRectF>> OnboardingBeforeAfterScene::chipLayout() const {
    constexpr double top = 28 + 2, spacing = 2;
    std::vector<double> heights;
    std::vector<bool> resting;
    double total = top;
    for (const auto& principle : OnboardingPrinciple::all()) {
        const auto state =
            OnboardingBeforeAfterTimeline::chipState(principle.id, timeline_.example(), timeline_.progress());
        heights.push_back(OnboardingPrincipleChip::height(principle, state, columnWidth));
        resting.push_back(state != OnboardingPrincipleChip::State::active);
        total += heights.back() + spacing;
    }
    // The loop adds a gap after each chip, and the last one has none below it.
    total -= spacing;
    // Too tall for the page: the chips at rest give up what they need of their padding, evenly,
    // so the last chip never runs under the navigation bar. A little room is left for the lift
    // of an open chip.
    const double over = total - (availableHeight_ - 2);
    const auto restingCount = std::count(resting.begin(), resting.end(), true);
    // If the column is 30 too tall and six chips rest, each gives up 5. An active chip keeps its
    // full height, and no resting chip is cut below minimumHeight. The count is tested because it
    // is the divisor.
    if (over > 0 && restingCount > 0) {
        const double each = over / double(restingCount);
        for (std::size_t k = 0; k < heights.size(); ++k)
            if (resting[k])
                heights[k] = std::max(OnboardingPrincipleChip::minimumHeight, heights[k] - each);
    }
    std::vector<std::pair<int, QRectF>> frames;
    double y = top;
    for (const auto& principle : OnboardingPrinciple::all()) {
        // Heights were added in list order and are read by id, so a principle's id must be its
        // position in the list.
        const double h = heights[std::size_t(principle.id)];
        frames.push_back({principle.id, QRectF(0, y, columnWidth, h)});
        y += h + spacing;
    }
    return frames;
}

// Sets targets and never paints. Words, card, tabs and reply move on the caller's curve, while the
// badge and the chips use a spring whatever that curve is. A snapshot drops both, so every value
// takes its new state without a curve.
void OnboardingBeforeAfterScene::follow(const OnboardingAnimation& animation, Clock::TimePoint now,
                                        bool reduceMotion, bool snapshot) {
    // Stored before anything else because wordTransition(), called further down, reads it.
    reduceMotion_ = reduceMotion;
    const OnboardingAnimation curve = snapshot ? std::nullopt : animation;
    // The status badge and the principles column animate every change with the spring.
    const OnboardingAnimation spring =
        snapshot ? std::nullopt : OnboardingAnimation(Curve::springy(Theme::spring));
    const int example = timeline_.exampleIndex();
    const auto& progress = timeline_.progress();

    const QRectF tab = tabFrame(example);
    animateTo(tabLeft_, tab.left(), curve, now);
    animateTo(tabWidth_, tab.width(), curve, now);

    // Comes before the clean-up below, which asks messages_ whether an example that is going still
    // has to be drawn. The frame is empty because a message's area is worked out when it is
    // painted.
    messages_.update({{example, QRectF()}}, curve, now);
    const QList<OnboardingEditWord> words =
        OnboardingBeforeAfterTimeline::visibleWords(OnboardingEditExample::all()[example], progress);
    // The words of a message that comes in as a whole do not run transitions of their own.
    const bool newMessage = !words_.count(example);
    const QFontMetricsF metrics(wordFont());
    std::vector<OnboardingWordFlow::Word> flow;
    const auto frames = wordLayout(words);
    for (qsizetype k = 0; k < words.size(); ++k) {
        const QRectF& frame = frames[std::size_t(k)].second;
        // The glyphs' own box, on the line's baseline.
        const QRectF ink = metrics.tightBoundingRect(words[k].token.text)
                               .translated(frame.left(), frame.top() + metrics.ascent());
        flow.push_back({words[k].token.id, frame, ink, wordTransition(words[k].token)});
    }
    // The index creates the entry if there is none, which is why newMessage was read earlier.
    // Without a curve the words of a new message stand in place at once, and the message's own
    // transition brings them in together.
    words_[example].update(flow, newMessage ? std::nullopt : curve, now);
    for (const auto& word : words) {
        WordLook& look = looks_[lookKey(example, word.token.id)];
        // A tell shows its band while its word is plain. Once the word is marked or inserted, the
        // band and its joins go back to 0, so a neighbour's band no longer runs into it.
        const bool plainTell = word.token.isTell && word.style == Style::plain;
        animateTo(look.marked, word.style == Style::marked ? 1 : 0, curve, now);
        animateTo(look.inserted, word.style == Style::inserted ? 1 : 0, curve, now);
        animateTo(look.tell, plainTell ? 1 : 0, curve, now);
        animateTo(look.joinsPrevious, plainTell && word.tellJoinsPrevious ? 1 : 0, curve, now);
        animateTo(look.joinsNext, plainTell && word.tellJoinsNext ? 1 : 0, curve, now);
    }
    // Words of examples that have gone are no longer drawn.
    for (auto it = words_.begin(); it != words_.end();)
        it = it->first != example && !messages_.contains(it->first) ? words_.erase(it) : std::next(it);
    // The division gets the example back from the key. Kept pictures go together with the words
    // they show.
    for (auto it = wordLayers_.begin(); it != wordLayers_.end();)
        it = !words_.count(it->first / 100000) ? wordLayers_.erase(it) : std::next(it);
    animateTo(cardHeight_, cardHeight(example), curve, now);

    status_.update({{statusKind(), QRectF()}}, spring, now);
    // An empty list sends a reply that is showing on its way out. No frame is given, since the row
    // is placed under the card when painted and so moves along with the card's changing height.
    if (progress.replied)
        reply_.update({{example, QRectF()}}, curve, now);
    else
        reply_.update({}, curve, now);

    chips_.update(chipLayout(), spring, now);
    for (const auto& principle : OnboardingPrinciple::all()) {
        const auto look = OnboardingPrincipleChip::Look::of(
            OnboardingBeforeAfterTimeline::chipState(principle.id, timeline_.example(), progress));
        ChipLook& chip = chipLooks_[principle.id];
        animateTo(chip.active, look.active, spring, now);
        animateTo(chip.filled, look.filled, spring, now);
        animateTo(chip.checked, look.checked, spring, now);
    }
}

// Tells whether a later frame could look different. While "Polishing" shows and motion is not
// reduced, the answer stays true even when every animated value is at rest.
bool OnboardingBeforeAfterScene::isAnimating(Clock::TimePoint now) const {
    if (tabLeft_.isAnimating(now) || tabWidth_.isAnimating(now) || cardHeight_.isAnimating(now) ||
        messages_.isAnimating(now) || status_.isAnimating(now) || reply_.isAnimating(now) ||
        chips_.isAnimating(now))
        return true;
    for (const auto& [example, layout] : words_)
        if (layout.isAnimating(now))
            return true;
    for (const auto& [key, look] : looks_)
        if (look.marked.isAnimating(now) || look.inserted.isAnimating(now) || look.tell.isAnimating(now))
            return true;
    for (const auto& [id, chip] : chipLooks_)
        if (chip.active.isAnimating(now) || chip.filled.isAnimating(now) || chip.checked.isAnimating(now))
            return true;
    // The "Polishing" ring turns.
    return statusKind() == 2 && !reduceMotion_;
}

// Gives the parts of the scene to repaint between two instants, or nothing if all is still. Areas
// may overlap. Each is larger than the frame it belongs to, because blur, shadows and lifted chips
// spill over their edges.
std::vector<QRectF> OnboardingBeforeAfterScene::changedAreas(Clock::TimePoint since,
                                                             Clock::TimePoint now) const {
    // Both instants are tested because a value may have been moving at `since` and be at rest by
    // `now`. Asking about `now` alone would leave its last step unpainted.
    auto moving = [&](const auto& value) { return value.isAnimating(since) || value.isAnimating(now); };
    // How far down the scene reaches at either instant, and room for shadows below.
    auto bottom = [&] { return std::max(height(since), height(now)) + 60; };
    // The card growing moves what lies under it.
    if (moving(cardHeight_))
        return {QRectF(-40, -40, width_ + 80, bottom() + 40)};
    std::vector<QRectF> areas;
    if (moving(tabLeft_) || moving(tabWidth_))
        areas.emplace_back(-4, -4, leftWidth() + 8, tabHeight + 8);
    bool words = moving(messages_);
    for (const auto& [example, layout] : words_)
        words = words || moving(layout);
    for (const auto& [key, look] : looks_)
        words = words || moving(look.marked) || moving(look.inserted) || moving(look.tell) ||
                moving(look.joinsPrevious) || moving(look.joinsNext);
    // The card's height is still at both instants once this point is reached, so one frame serves
    // for both. The words' area takes in the header too, which is why the badge needs an area of
    // its own just when no words move.
    const QRectF card = cardFrame(now);
    // Words blur and slide in and out a few points past the card; its shadow reaches below.
    if (words)
        areas.push_back(card.adjusted(-30, -20, 30, 44));
    else if (moving(status_) || (statusKind() == 2 && !reduceMotion_))
        areas.emplace_back(card.left(), card.top() - 16, card.width(), cardPadding + headerHeight + 32);
    if (moving(reply_))
        areas.emplace_back(-20, card.bottom(), leftWidth() + 40, bottom() - card.bottom());
    bool chips = moving(chips_);
    for (const auto& [id, chip] : chipLooks_)
        chips = chips || moving(chip.active) || moving(chip.filled) || moving(chip.checked);
    // The column starts 26 past the left one, so this begins 20 before it and ends 20 past the
    // scene's right edge: room for the shadow and lift of an open chip.
    if (chips)
        areas.emplace_back(leftWidth() + 6, -20, width_ - leftWidth() + 14, bottom() + 20);
    return areas;
}

// Height is the part of the frame that animates. The reply and the scene's own height hang from
// its bottom edge and so move with it.
QRectF OnboardingBeforeAfterScene::cardFrame(Clock::TimePoint now) const {
    return QRectF(0, cardTop, leftWidth(), cardHeight_.value(now));
}

double OnboardingBeforeAfterScene::height(Clock::TimePoint now) const {
    double left = cardFrame(now).bottom();
    for (const auto& item : reply_.items(now)) {
        const auto& example = OnboardingEditExample::all()[item.key];
        // Must match the row painted in paintPart(). The avatar's 26 is the least the inside can
        // be; a text 34 high makes it 16 + 2 + 34 = 52 and the row 72. A reply on its way out
        // still counts for as long as reply_ lists it.
        const double row =
            10 +
            std::max(26.0,
                     16 + 2 + replyText(example, replyTextWidth(leftWidth() - replyIndent)).size().height()) +
            10;
        left = std::max(left, cardFrame(now).bottom() + 12 + row);
    }
    // Starts from the height of the heading, which is there even if no chip is.
    double right = 28;
    for (const auto& item : chips_.items(now))
        right = std::max(right, item.frame.bottom());
    return std::max(left, right);
}

// Describes the words as they stand at an instant, including those on their way out. Frames and
// transforms are relative to the message's area, not to the scene.
std::vector<OnboardingBeforeAfterScene::Word> OnboardingBeforeAfterScene::words(Clock::TimePoint now) const {
    std::vector<Word> result;
    for (const auto& flow : messages_.items(now)) {
        const auto found = words_.find(flow.key);
        if (found == words_.end())
            continue;
        const auto& example = OnboardingEditExample::all()[flow.key];
        const QTransform message = transition(OnboardingBlurSlideModifier::standard(), flow.presence)
                                       .transform(messageArea(flow.key));
        // A curve may run past its end, and an opacity must stay within 0…1.
        const double messageOpacity = std::clamp(flow.presence, 0.0, 1.0);
        for (const auto& item : found->second.items(now)) {
            const auto token = std::find_if(example.tokens.begin(), example.tokens.end(),
                                            [&](const auto& t) { return t.id == item.key; });
            const auto look = looks_.find(lookKey(flow.key, item.key));
            const OnboardingBlurSlideModifier own = transition(wordTransition(*token), item.presence);
            // A word counts as leaving when its whole message is. The word's own transform applies
            // first and the message's after it, and the opacities multiply: a word at 0.5 in a
            // message at 0.5 shows at 0.25.
            result.push_back({flow.key, *token, item.frame, item.presence, item.leaving || flow.leaving,
                              look == looks_.end() ? 0 : look->second.marked.value(now),
                              own.transform(wordBounds(item.frame)) * message,
                              std::clamp(own.opacity, 0.0, 1.0) * messageOpacity});
        }
    }
    return result;
}

// The values may lie between 0 and 1 while a chip changes. A principle that follow() has not met
// yet gets the default look.
OnboardingPrincipleChip::Look OnboardingBeforeAfterScene::chipLook(int principle,
                                                                   Clock::TimePoint now) const {
    const auto found = chipLooks_.find(principle);
    if (found == chipLooks_.end())
        return {};
    return {found->second.active.value(now), found->second.filled.value(now),
            found->second.checked.value(now)};
}

void OnboardingBeforeAfterScene::paint(QPainter& painter, Clock::TimePoint now,
                                       const EnvironmentValues& environment, double replayOpacity) const {
    for (int part = 0; part < parts; ++part)
        paintPart(painter, part, now, environment, replayOpacity);
}

// Parts can be painted separately, each leaving the painter as it found it. Part 2 reads what part
// 1 recorded about the painter's place, so part 1 goes first. Any number past 3 paints the
// principles.
void OnboardingBeforeAfterScene::paintPart(QPainter& painter, int part, Clock::TimePoint now,
                                           const EnvironmentValues& environment, double replayOpacity) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (part) {
    case 0:
        paintTabs(painter, now, environment.appearance, replayOpacity);
        break;
    case 1:
        paintCardBackground(painter, now, environment);
        break;
    case 2:
        paintCard(painter, now, environment);
        break;
    case 3:
        for (const auto& item : reply_.items(now)) {
            const OnboardingBlurSlideModifier active =
                OnboardingBlurSlideModifier{0, 16, 6, 0, 1}.under(MotionPolicy{reduceMotion_});
            const auto& example = OnboardingEditExample::all()[item.key];
            const double rowWidth = leftWidth() - replyIndent;
            const double row =
                10 + std::max(26.0, 16 + 2 + replyText(example, replyTextWidth(rowWidth)).size().height()) +
                10;
            const QRectF frame(replyIndent, cardFrame(now).bottom() + 12, rowWidth, row);
            transition(active, item.presence).paint(painter, frame, [&](QPainter& p) {
                paintReply(p, item.key, frame, environment.appearance);
            });
        }
        break;
    default:
        // The chips' frames start at x = 0, so the painter moves to their column; restore() below
        // undoes it.
        painter.translate(leftWidth() + 26, 0);
        paintPrinciples(painter, now, environment.appearance);
        break;
    }
    painter.restore();
}

void OnboardingBeforeAfterScene::paintTabs(QPainter& painter, Clock::TimePoint now, Appearance appearance,
                                           double replayOpacity) const {
    const QFont font = Drawing::font(12.5, QFont::DemiBold);
    // The highlight slides between tabs on animated values and lies under the labels. The labels'
    // colours do not slide: they change as soon as the timeline's example does.
    const QRectF highlight(tabLeft_.value(now), 0, tabWidth_.value(now), tabHeight);
    painter.fillPath(Drawing::capsule(highlight), Theme::accent().resolved(appearance));
    for (const auto& example : OnboardingEditExample::all()) {
        const QRectF tab = tabFrame(example.id);
        const bool selected = example.id == timeline_.exampleIndex();
        Text::draw(painter, QPointF(tab.left() + 12, tab.center().y() - Text::height(font) / 2),
                   example.label, font, selected ? QColor(Qt::white) : Theme::ink2().resolved(appearance));
    }
    painter.save();
    // Multiplied, not replaced, so the button also fades with whatever fade the painter already
    // carries.
    painter.setOpacity(painter.opacity() * replayOpacity);
    Symbols::paint(painter, u"arrow.counterclockwise", replayFrame(), 13, Symbols::Weight::semibold,
                   Theme::accentText().resolved(appearance));
    painter.restore();
}

void OnboardingBeforeAfterScene::paintCardBackground(QPainter& painter, Clock::TimePoint now,
                                                     const EnvironmentValues& environment) const {
    const Appearance appearance = environment.appearance;
    const QRectF card = cardFrame(now);
    // The comparison must come before the new transform is stored, or it would be true every time.
    // After a move, the first frame therefore counts as not placed and the next one at the same
    // spot as placed.
    cardPlaced_ = painter.deviceTransform() == cardPlace_;
    cardPlace_ = painter.deviceTransform();
    // A kept picture is worth making when the card stands still. While it moves or grows, each
    // frame would need a new one, so the background is drawn directly, as it is for a snapshot.
    // The layer's key holds the size and the appearance, so a change of either makes a new
    // picture.
    if (environment.snapshot || !cardPlaced_ || cardHeight_.isAnimating(now))
        OnboardingCardModifier{16, true}.paintBackground(painter, card, appearance, !environment.snapshot);
    else
        cardLayer_.paintOnDevicePixels(
            painter, card.adjusted(-32, -24, 32, 40),
            QStringLiteral("card %1 %2 %3").arg(card.width()).arg(card.height()).arg(int(appearance)),
            [&](QPainter& p) {
                OnboardingCardModifier{16, true}.paintBackground(p, card, appearance, true);
            });
}

void OnboardingBeforeAfterScene::paintCard(QPainter& painter, Clock::TimePoint now,
                                           const EnvironmentValues& environment) const {
    const Appearance appearance = environment.appearance;
    const QRectF card = cardFrame(now);
    // The header shows the timeline's present example at once, while the message below may still
    // be crossing over from the one before.
    const auto& example = timeline_.example();

    // Header: the recipient and the status badge.
    const QPointF origin(card.left() + cardPadding, card.top() + cardPadding);
    OnboardingAvatar(example.recipient, 32).paint(painter, origin);
    const QFont nameFont = Drawing::font(13, QFont::DemiBold);
    const QFont channelFont = Drawing::font(11.5);
    // Both lines of text are centred as one block against the avatar. Heights of 16 and 14 make 31
    // with the gap, which leaves 0.5 above.
    const double namesHeight = Text::height(nameFont) + 1 + Text::height(channelFont);
    const double namesTop = origin.y() + (headerHeight - namesHeight) / 2;
    Text::draw(painter, QPointF(origin.x() + 42, namesTop), example.recipient, nameFont,
               Theme::ink().resolved(appearance));
    Text::draw(painter, QPointF(origin.x() + 42, namesTop + Text::height(nameFont) + 1), example.channel,
               channelFont, Theme::ink2().resolved(appearance));
    // Badges are placed from the right edge, so one can replace another of a different width
    // without that edge moving.
    const double right = card.right() - cardPadding;
    for (const auto& item : status_.items(now)) {
        QRectF badge;
        const QFont medium = Drawing::font(12, QFont::Medium);
        if (item.key == 3) {
            const OnboardingReadabilityBadge readability(example.readability);
            // paint() below is given the same limit; with another one the badge would not match
            // the frame measured here.
            const QSizeF size = readability.sizeThatFits(cardInnerWidth() / 2);
            badge = QRectF(right - size.width(), origin.y() + (headerHeight - size.height()) / 2,
                           size.width(), size.height());
        } else {
            // "Draft" has 9 of padding at each side, and "Polishing" has a ring of 13 and a gap of
            // 6 before its text. A text 50 wide thus gives 68 for the one and 69 for the other.
            const QString text = item.key == 1 ? QStringLiteral("Draft") : QStringLiteral("Polishing");
            const double w =
                item.key == 1 ? 9 + Text::width(text, medium) + 9 : 13 + 6 + Text::width(text, medium);
            badge = QRectF(right - w, origin.y() + headerHeight / 2 - 11, w, 22);
        }
        transition(OnboardingBlurSlideModifier::standard(), item.presence)
            .paint(painter, badge, [&](QPainter& p) {
                if (item.key == 3) {
                    OnboardingReadabilityBadge(example.readability)
                        .paint(p, badge.topLeft(), cardInnerWidth() / 2, appearance);
                } else if (item.key == 1) {
                    p.fillPath(Drawing::capsule(badge),
                               Drawing::withAlpha(Theme::ink().resolved(appearance), 0.06));
                    Text::draw(p, QPointF(badge.left() + 9, badge.center().y() - Text::height(medium) / 2),
                               QStringLiteral("Draft"), medium, Theme::ink2().resolved(appearance));
                } else {
                    // The time turns the ring. It is held still for reduced motion and in a
                    // snapshot.
                    OnboardingShimmerRing::paint(p, QRectF(badge.left(), badge.center().y() - 6.5, 13, 13), 2,
                                                 now, reduceMotion_ || environment.snapshot, appearance);
                    Text::draw(p, QPointF(badge.left() + 19, badge.center().y() - Text::height(medium) / 2),
                               QStringLiteral("Polishing"), medium, Theme::ink2().resolved(appearance));
                }
            });
    }

    // The message: one flow per example, replaced as a whole when the example changes.
    const QPointF wordsOrigin(origin.x(), origin.y() + headerHeight + 14);
    painter.save();
    // The words' frames count from the message's corner, so the painter is moved there.
    painter.translate(wordsOrigin);
    for (const auto& flow : messages_.items(now)) {
        const auto found = words_.find(flow.key);
        if (found == words_.end())
            continue;
        const auto& flowExample = OnboardingEditExample::all()[flow.key];
        const QRectF area = messageArea(flow.key);
        // Kept as a function because the words are either painted straight away or handed to the
        // layer below to be drawn into its picture.
        auto drawWords = [&](QPainter& p) {
            for (const auto& item : found->second.items(now)) {
                const auto token = std::find_if(flowExample.tokens.begin(), flowExample.tokens.end(),
                                                [&](const auto& t) { return t.id == item.key; });
                const auto look = looks_.find(lookKey(flow.key, item.key));
                if (token == flowExample.tokens.end() || look == looks_.end())
                    continue;
                // paintWord() takes the colours from the look and the place from the frame. The
                // last three values are not used for painting and are given neutral ones.
                const Word word{flow.key, *token, item.frame, item.presence, item.leaving, 0, {}, 1};
                const OnboardingBlurSlideModifier active = wordTransition(*token);
                const OnboardingBlurSlideModifier value = transition(active, item.presence);
                // A word that is fully there is painted afresh with its look as it is now, so that
                // a strike or a band can be seen growing.
                if (item.presence == 1) {
                    paintWord(p, word, look->second, now, appearance);
                    continue;
                }
                // A word coming or going is drawn once, with the look it is heading for, and
                // kept wherever it is on its way: each frame blends the kept picture. (Its
                // band comes in with it, on the same curve.)
                const QRectF local(QPointF(0, 0), item.frame.size());
                WordLook heading;
                const WordLook& current = look->second;
                // Copies the targets, not the present values. The picture then stays the same for
                // the whole transition, where present values would change it with every frame.
                for (auto [to, from] : {std::pair{&heading.marked, &current.marked},
                                        std::pair{&heading.inserted, &current.inserted},
                                        std::pair{&heading.tell, &current.tell},
                                        std::pair{&heading.joinsPrevious, &current.joinsPrevious},
                                        std::pair{&heading.joinsNext, &current.joinsNext}})
                    to->set(from->target());
                // Holds what the picture depends on: the text, the appearance and the five
                // targets. A new target during the transition gives a new key. The position is
                // left out because the word is drawn at the origin and moved into place.
                const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                                        .arg(token->text)
                                        .arg(int(appearance))
                                        .arg(heading.marked.target())
                                        .arg(heading.inserted.target())
                                        .arg(heading.tell.target())
                                        .arg(heading.joinsPrevious.target())
                                        .arg(heading.joinsNext.target());
                p.save();
                p.translate(item.frame.topLeft());
                wordLayers_[lookKey(flow.key, item.key)].paintTransition(
                    p, wordBounds(local), key, value, active.blur, [&](QPainter& inner) {
                        Word still = word;
                        still.frame = local;
                        paintWord(inner, still, heading, now, appearance);
                    });
                p.restore();
            }
        };
        // One picture can stand for the whole message only if nothing in it moves and it falls on
        // the same device pixels as in the last frame. There is a single messageLayer_, so just
        // the present example may use it; a message on its way out is drawn word by word.
        const bool still = !environment.snapshot && cardPlaced_ && flow.presence == 1 &&
                           flow.key == timeline_.exampleIndex() && !wordsMoving(flow.key, now);
        transition(OnboardingBlurSlideModifier::standard(), flow.presence)
            .paint(painter, area, [&](QPainter& p) {
                if (!still)
                    return drawWords(p);
                // Any step of the timeline may change which words are shown or how, so its
                // progress is part of the key along with the example and the appearance.
                const auto& progress = timeline_.progress();
                messageLayer_.paintOnDevicePixels(p, area.adjusted(-10, -6, 10, 6),
                                                  QStringLiteral("words %1 %2 %3 %4 %5 %6")
                                                      .arg(flow.key)
                                                      .arg(progress.beat)
                                                      .arg(progress.applying)
                                                      .arg(progress.revealed)
                                                      .arg(progress.settled)
                                                      .arg(int(appearance)),
                                                  drawWords);
            });
    }
    painter.restore();
}

// True if a word of this example changes its place, its presence or its look. paintCard() must not
// use the kept picture of the message until this is false.
bool OnboardingBeforeAfterScene::wordsMoving(int example, Clock::TimePoint now) const {
    const auto flow = words_.find(example);
    if (flow != words_.end() && flow->second.isAnimating(now))
        return true;
    // Walks just this example's part of the ordered map: for example 2, the keys from 200000 up to
    // but not including 300000.
    for (auto it = looks_.lower_bound(lookKey(example, 0));
         it != looks_.end() && it->first < lookKey(example + 1, 0); ++it) {
        const WordLook& look = it->second;
        if (look.marked.isAnimating(now) || look.inserted.isAnimating(now) || look.tell.isAnimating(now) ||
            look.joinsPrevious.isAnimating(now) || look.joinsNext.isAnimating(now))
            return true;
    }
    return false;
}

// Paints from back to front: the bands, the text, then the strike. Values are clamped because a
// curve may run past its ends.
void OnboardingBeforeAfterScene::paintWord(QPainter& painter, const Word& word, const WordLook& look,
                                           Clock::TimePoint now, Appearance appearance) const {
    const QRectF text = word.frame;
    const double joinsPrevious = std::clamp(look.joinsPrevious.value(now), 0.0, 1.0);
    const double joinsNext = std::clamp(look.joinsNext.value(now), 0.0, 1.0);
    // An end that joins nothing reaches 2 past the text with a corner of 4. As a join grows to 1,
    // the reach goes to tellReach and the corner to 0; halfway, the corner is 2. Both change
    // together, so the bands of two neighbours meet without a notch.
    const QRectF bandRect =
        text.adjusted(-(2 + (tellReach - 2) * joinsPrevious), -1, 2 + (tellReach - 2) * joinsNext, 1);
    const QPainterPath shape = band(bandRect, 4 * (1 - joinsPrevious), 4 * (1 - joinsNext));
    const double inserted = std::clamp(look.inserted.value(now), 0.0, 1.0);
    const double tell = std::clamp(look.tell.value(now), 0.0, 1.0);
    if (inserted > 0)
        painter.fillPath(shape, Drawing::withAlpha(Theme::ins().resolved(appearance), inserted));
    if (tell > 0)
        painter.fillPath(shape, Drawing::withAlpha(Theme::tell().resolved(appearance), tell));
    const double marked = std::clamp(look.marked.value(now), 0.0, 1.0);
    const QColor del = Theme::del().resolved(appearance);
    Text::draw(painter, text.topLeft(), word.token.text, wordFont(),
               Theme::mix(Theme::ink().resolved(appearance), del, marked));
    if (marked > 0) {
        // The strike draws in from the leading edge, across the gap to the next word of its segment.
        const double reach = text.width() + (word.token.isLastInSegment ? 0 : wordSpacing);
        // The length and the strength of the strike both follow `marked`. On a word 40 wide that
        // ends its segment, the strike is 20 long at 0.5. It is 1.5 thick, centred on the frame.
        painter.fillRect(QRectF(text.left(), text.center().y() - 0.75, reach * marked, 1.5),
                         Drawing::withAlpha(del, marked));
    }
}

void OnboardingBeforeAfterScene::paintReply(QPainter& painter, int example, const QRectF& frame,
                                            Appearance appearance) const {
    const auto& data = OnboardingEditExample::all()[example];
    OnboardingCardModifier{14, false}.paintBackground(painter, frame, appearance);
    const QPointF origin(frame.left() + 14, frame.top() + 10);
    OnboardingAvatar(data.reply.from, 26).paint(painter, origin);
    // The text starts 14 + 26 + 10 = 50 from the frame's left edge, and 14 stays free at the
    // right, as replyTextWidth() assumes.
    const double x = origin.x() + 26 + 10;
    const double nameWidth = Text::draw(painter, QPointF(x, origin.y()), data.reply.from,
                                        Drawing::font(12, QFont::Bold), Theme::ink().resolved(appearance));
    // The tag follows the name, so its place depends on the width that drawing the name returned.
    OnboardingReplyTag::paint(painter, QPointF(x + nameWidth + 7, origin.y() + 1.5), appearance);
    // The 16 + 2 for the name's line also stands in the row's height in height() and paintPart();
    // all of them must change together.
    replyText(data, replyTextWidth(frame.width()))
        .paint(painter, QPointF(x, origin.y() + 16 + 2), Theme::ink().resolved(appearance));
}

void OnboardingBeforeAfterScene::paintPrinciples(QPainter& painter, Clock::TimePoint now,
                                                 Appearance appearance) const {
    QFont heading = Drawing::font(11, QFont::DemiBold);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    // The heading is placed by its lower edge, which lies at 24 whatever the font's height. The
    // first chip follows at 30.
    Text::draw(painter, QPointF(10, 28 - 4 - Text::height(heading)),
               QStringLiteral("Principles applied").toUpper(), heading, Theme::ink2().resolved(appearance));
    // Each chip is drawn once for each look and kept; most stand still while one or two change.
    for (const auto& item : chips_.items(now)) {
        const auto& principle = OnboardingPrinciple::all()[item.key];
        const auto look = chipLook(item.key, now);
        const QRectF local(QPointF(0, 0), item.frame.size());
        // The look is rounded to three decimals, so differences too small to see share one
        // picture.
        const QString key = QStringLiteral("chip %1 %2 %3 %4 %5")
                                .arg(item.key)
                                .arg(look.active, 0, 'f', 3)
                                .arg(look.filled, 0, 'f', 3)
                                .arg(look.checked, 0, 'f', 3)
                                .arg(int(appearance));
        painter.save();
        painter.translate(item.frame.topLeft());
        const auto found = chipLooks_.find(item.key);
        const bool moving = found != chipLooks_.end() &&
                            (found->second.active.isAnimating(now) || found->second.filled.isAnimating(now) ||
                             found->second.checked.isAnimating(now));
        if (moving) {
            // Its look changes every frame: drawn flat at the device's scale and lifted as a
            // picture, its text comes from the glyphs already rasterised.
            const double scale = OnboardingLayerCache::keptScale(painter);
            // The lift is added to the painter's transform, and the scale was read before it: read
            // afterwards, it would include the lift and change with every frame.
            painter.setTransform(OnboardingPrincipleChip::lift(local, look), true);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The prefix keeps flat pictures apart from those of chips at rest, which can have the
            // same look and size but are drawn differently.
            chipLayers_[item.key].paint(
                painter, local.adjusted(-20, -16, 24, 24), QStringLiteral("flat ") + key,
                [&](QPainter& p) {
                    OnboardingPrincipleChip::paint(p, local, principle, look, appearance, false);
                },
                scale);
        } else {
            chipLayers_[item.key].paint(painter, local.adjusted(-20, -16, 24, 24), key, [&](QPainter& p) {
                OnboardingPrincipleChip::paint(p, local, principle, look, appearance);
            });
        }
        painter.restore();
    }
}

} // namespace corvelle
