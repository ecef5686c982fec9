/*
 * Paints a scripted chat window in which a typed draft gets a suggested rewrite that is accepted,
 * sent and answered. The timeline supplies the phase, the typed text and the cursor's state;
 * follow() turns these into targets for the animated values and keyed items, so it has to run
 * after the timeline changes. Painting samples those values at a given time and draws the window,
 * conversation, compose box, card and pointer from back to front. isAnimating(), changedAreas()
 * and nextCaretChange() tell a caller when and where to repaint. Costly pictures are kept in
 * layers under string keys.
 */
#include "CorvelleAppUI/Onboarding/Demos/OnboardingLiveDemoScene.h"

#include "CorvelleAppUI/Onboarding/Demos/OnboardingAvatar.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingCursor.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingCurvePosition.h"
#include "CorvelleAppUI/Onboarding/OnboardingBlurSlideModifier.h"
#include "CorvelleAppUI/Onboarding/OnboardingBurst.h"
#include "CorvelleAppUI/Onboarding/OnboardingReplyTag.h"
#include "CorvelleAppUI/Onboarding/OnboardingSceneText.h"
#include "CorvelleAppUI/Onboarding/OnboardingShimmerRing.h"
#include "CorvelleAppUI/Onboarding/OnboardingTellDiffText.h"
#include "CorvelleOverlay/CardChrome.h"
#include "CorvelleShared/Text/Models.h"
#include "CorvelleShared/Theme/BrandMark.h"
#include "CorvelleShared/Theme/ColorMix.h"
#include "CorvelleShared/Theme/Symbols.h"
#include "CorvelleUIKit/Drawing.h"

#include <QPainter>
#include <cmath>

namespace corvelle {

namespace {

using Phase = OnboardingDemoPhase;
namespace Text = OnboardingSceneText;

constexpr double titleBarHeight = 30;
constexpr double sidebarWidth = 168;
// Less cardPadding on both sides this leaves 384 - 28 = 356 for the card's contents. cardLayout()
// measures the diff at that width and paintCardBody() draws it at the same one.
constexpr double cardWidth = 384;
constexpr double cardPadding = 14;
constexpr double textSize = 12.5;
// Shared by the painting of the burst and by changedAreas(), so the repainted area grows with it.
constexpr double burstSize = 110;
// Keys for sets that hold a single item. The three equal values do not clash, because
// placeholder_, card_ and pointer_ are separate sets.
constexpr int placeholderKey = 1;
constexpr int cardKey = 1;
constexpr int pointerKey = 1;

QColor grey(double white, double alpha = 1) {
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

QColor ink(Appearance appearance, double alpha = 1) {
    return Drawing::withAlpha(Theme::ink().resolved(appearance), alpha);
}

// The name is written in the header while avatar goes to OnboardingAvatar. They are separate
// because the third message is headed "You" but draws its avatar from a full name.
struct Message {
    QString name;
    QString avatar;
    QString time;
    QString text;
    // Decides what paintMessage() adds after the time: a sparkle and a word for polished, the
    // reply tag for replied, nothing for none.
    enum class Tag { none, polished, replied } tag;
};

// Messages are numbered from 1 to 4, and the same numbers serve as item keys in messages_. The
// table is static, so the returned reference stays valid between calls.
const Message& message(int number) {
    static const std::array<Message, 4> messages{{
        {QStringLiteral("Helga Castell"), QStringLiteral("Helga Castell"), QStringLiteral("10:42"),
         QStringLiteral("Vendor review is on the calendar for Tuesday at 2pm."), Message::Tag::none},
        {QStringLiteral("Tobin Varga"), QStringLiteral("Tobin Varga"), QStringLiteral("10:44"),
         QStringLiteral("Are we still good for Tuesday?"), Message::Tag::none},
        {QStringLiteral("You"), QStringLiteral("Noor Halden"), QStringLiteral("10:46"),
         OnboardingLiveDemoTimeline::rewrite(), Message::Tag::polished},
        {QStringLiteral("Tobin Varga"), QStringLiteral("Tobin Varga"), QStringLiteral("10:47"),
         QStringLiteral("Friday works. Moving the invite now."), Message::Tag::replied},
    }};
    // The index is not checked, so a number outside 1 to 4 would read beyond the array.
    return messages[std::size_t(number - 1)];
}

// Besides sizing the picture, this is the least height a message can have in messageLayout().
constexpr double messageAvatar = 26;
constexpr double messageSpacing = 9;
constexpr double headerHeight = 16;

// Used for measuring in messageLayout() and for drawing in paintMessage(), so the text wraps the
// same way in both.
TextBlock messageText(const QString& text, double width) {
    return OnboardingSceneText::block(text, Drawing::font(textSize), width);
}

// The typed line: the text and the caret after it, the caret coloured on its own.
TextBlock composeBlock(const QString& text, double width, const QColor& caret) {
    // The colour covers one character starting at text.size(). For "Hi" the block holds "Hi|" and
    // the range starts at 2; for empty text it starts at 0 and the caret stands alone.
    QTextCharFormat format;
    format.setForeground(caret);
    return OnboardingSceneText::block(text + QLatin1Char('|'), Drawing::font(textSize), width, 0,
                                      {{int(text.size()), 1, format}});
}

// A draw at a transition's value between the identity and `active`.
OnboardingBlurSlideModifier transition(const OnboardingBlurSlideModifier& active, double presence) {
    // Presence counts towards being fully shown, the modifier towards being away, hence the
    // reversal: a presence of 0.25 lies 0.75 of the way to `active`.
    return OnboardingBlurSlideModifier::towards(active, 1 - presence);
}

// The result is both the key in indicator_ and the choice of drawing: 1 is the turning ring, 2 the
// words-saved pill, 3 the checkmark, and 0 means no indicator. Phases that share a number keep the
// same item, so going from ready to card starts no transition.
int indicatorKind(Phase phase) {
    switch (phase) {
    case Phase::reading:
        return 1;
    case Phase::ready:
    case Phase::card:
    case Phase::cursor:
        return 2;
    case Phase::accepted:
        return 3;
    default:
        return 0;
    }
}

// With 12 words saved this gives a minus sign followed by 12. paintIndicator() measures and draws
// this same string, which keeps the pill as wide as its text.
QString wordsSavedText() {
    return QStringLiteral("\u2212%1").arg(OnboardingLiveDemoTimeline::readability().wordsSaved());
}

} // namespace

OnboardingLiveDemoScene::OnboardingLiveDemoScene(const OnboardingLiveDemoTimeline& timeline)
    : timeline_(timeline), burst_(timeline.burst()) {
    // Runs as a snapshot, so the targets are set without a curve and a new scene does not animate
    // into its starting state.
    follow(std::nullopt, {}, false, true);
}

// A new size moves nearly everything, so the targets are set again without a curve instead of
// sliding to their new places. The last reduceMotion_ is passed on, because follow() overwrites
// it.
void OnboardingLiveDemoScene::setSize(QSizeF size) {
    if (size == size_)
        return;
    size_ = size;
    follow(std::nullopt, {}, reduceMotion_, true);
}

// The compose box is empty once the message is sent. While accepted it holds the rewrite in place
// of what was typed.
QString OnboardingLiveDemoScene::shownText() const {
    switch (timeline_.phase()) {
    case Phase::sent:
    case Phase::replied:
        return {};
    case Phase::accepted:
        return OnboardingLiveDemoTimeline::rewrite();
    default:
        return timeline_.typed();
    }
}

bool OnboardingLiveDemoScene::accepted() const {
    return timeline_.phase() == Phase::accepted;
}

// Measures with the caret included, though transparent, because the painted block has it too and
// it can push the text onto another line. The result is at least 34, which makes the box at least
// 54 high.
double OnboardingLiveDemoScene::composeTextHeight(const QString& text) const {
    // The width of the text area does not depend on the height passed in, so the least box height,
    // 34 + 20, serves to ask for it before the real height is known.
    const double width = composeLayout(34 + 20).textArea.width();
    return std::max(34.0, composeBlock(text, width, Qt::transparent).size().height());
}

// The box stands 12 above the window's bottom edge and grows upwards. In a window 600 high, a box
// of 54 has its top at 600 - 12 - 54 = 534.
OnboardingLiveDemoScene::ComposeLayout OnboardingLiveDemoScene::composeLayout(double boxHeight) const {
    const double left = sidebarWidth + 1 + 12;
    const QRectF box(left, size_.height() - 12 - boxHeight, conversationWidth() - 24, boxHeight);
    // A fixed slot of 58 by 22 near the bottom right corner of the box. The text area ends 8 to
    // its left, so the wrapping does not change as indicators come and go.
    const QRectF indicator(box.right() - 12 - 58, box.bottom() - 10 - 22, 58, 22);
    const QRectF textArea(box.left() + 12, box.top() + 10, indicator.left() - 8 - (box.left() + 12),
                          boxHeight - 20);
    return {box, textArea, indicator};
}

// Places the card 14 from the window's right edge and 76 above its bottom. With the compose box at
// its least height, 54, the box's top is 66 above the bottom, which leaves a gap of 10 below the
// card.
OnboardingLiveDemoScene::CardLayout OnboardingLiveDemoScene::cardLayout() const {
    // Laid out once for a size: the card and the pointer's path ask for it every frame.
    if (cardLayout_ && cardLayout_->first == size_)
        return cardLayout_->second;
    // The size is the only key of the kept layout, so whatever else is measured below has to stay
    // the same for the life of the scene.
    const double inner = cardWidth - 2 * cardPadding;
    // Measured in the light appearance and used for both, which holds as long as the appearance
    // changes the diff's colours and not its line breaks or font sizes.
    const double diff = OnboardingTellDiffText::layout(OnboardingLiveDemoTimeline::diff(),
                                                       Drawing::font(textSize), inner, 2, Appearance::light)
                            .size()
                            .height();
    const double cardHeight = cardPadding + 18 + 10 + diff + 10 + 15 + 10 + 10 + 26 + cardPadding;
    const QRectF card(size_.width() - 14 - cardWidth, size_.height() - 76 - cardHeight, cardWidth,
                      cardHeight);
    // Padding of 11 on both sides and a gap of 5 between the label and the shortcut, as drawn by
    // paintAcceptPill() in the same font.
    const double pillWidth =
        11 + Text::width(QStringLiteral("Accept"), Drawing::font(11.5, QFont::DemiBold)) + 5 +
        Text::width(Shortcuts::accept.toString(), Drawing::font(11.5, QFont::DemiBold)) + 11;
    const QRectF accept(card.right() - cardPadding - pillWidth, card.bottom() - cardPadding - 26, pillWidth,
                        26);
    cardLayout_.emplace(size_, CardLayout{card, accept, diff});
    return cardLayout_->second;
}

QRectF OnboardingLiveDemoScene::acceptFrame() const {
    return cardLayout().accept;
}

// The path starts at 58% of the width and 32% of the height, which is (464, 160) in a window of
// 800 by 500. It ends 2 up and left of the Accept pill's centre, so it follows the pill when the
// size changes.
QPointF OnboardingLiveDemoScene::pointerTip(double progress) const {
    const QRectF accept = acceptFrame();
    const OnboardingCurvePosition position{progress, QPointF(0.58 * size_.width(), 0.32 * size_.height()),
                                           QPointF(accept.center().x() - 2, accept.center().y() - 2)};
    return position.point();
}

// Gives the shown messages' numbers with their resting frames, oldest first, ending 10 above
// composeTop. A frame can lie above the title bar's lower edge; paintPart() clips what sticks out.
std::vector<std::pair<int, QRectF>> OnboardingLiveDemoScene::messageLayout(double composeTop) const {
    std::vector<int> shown{1, 2};
    // This comparison relies on the order in which the phases are declared: sent and replied have
    // to come after the others.
    if (timeline_.phase() >= Phase::sent)
        shown.push_back(3);
    if (timeline_.phase() == Phase::replied)
        shown.push_back(4);
    const double left = sidebarWidth + 1 + 16;
    const double width = conversationWidth() - 32;
    const double textWidth = width - messageAvatar - messageSpacing;
    // Stacked from the bottom: new messages push the older ones up.
    std::vector<std::pair<int, QRectF>> frames;
    // With composeTop at 300 the last message ends at 290. If it is 34 high it starts at 256, and
    // the one before it ends at 290 - 34 - 12 = 244.
    double bottom = composeTop - 10;
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        const double text = messageText(message(*it).text, textWidth).size().height();
        const double height = std::max(messageAvatar, headerHeight + 2 + text);
        frames.insert(frames.begin(), {*it, QRectF(left, bottom - height, width, height)});
        bottom -= height + 12;
    }
    return frames;
}

// Reads the timeline's present state and sets a target for each animated value, starting at `now`.
// The layout here uses the box's final height, whereas painting uses the height the box has
// reached.
void OnboardingLiveDemoScene::follow(const OnboardingAnimation& animation, Clock::TimePoint now,
                                     bool reduceMotion, bool snapshot) {
    reduceMotion_ = reduceMotion;
    // Without a curve the updates below have nothing to animate along, which is what a snapshot
    // and a resize want.
    const OnboardingAnimation curve = snapshot ? std::nullopt : animation;
    const Phase phase = timeline_.phase();

    // The extra 20 is the text area's inset of 10 above and below, which composeLayout() takes off
    // again.
    const double boxHeight = composeTextHeight(shownText()) + 20;
    animateTo(composeHeight_, boxHeight, curve, now);
    // The border is lit from reading through accepted, which again depends on the declared order
    // of the phases.
    animateTo(accentBorder_, phase >= Phase::reading && phase <= Phase::accepted ? 1 : 0, curve, now);
    const ComposeLayout compose = composeLayout(boxHeight);
    // The messages aim for their places above the final box and share its curve, so they rise
    // together with the box as it grows.
    messages_.update(messageLayout(compose.box.top()), curve, now);
    // The typed line has key 0 and the accepted rewrite key 1. The change of key makes them two
    // items, so one can leave while the other arrives; with one key the text would change without
    // a transition.
    composeLine_.update({{accepted() ? 1 : 0, compose.textArea}}, curve, now);
    // Shows before typing starts and again after sending, as shownText() is empty in both cases.
    if (shownText().isEmpty())
        placeholder_.update({{placeholderKey, compose.textArea}}, curve, now);
    else
        placeholder_.update({}, curve, now);
    if (const int kind = indicatorKind(phase))
        indicator_.update({{kind, compose.indicator}}, curve, now);
    else
        indicator_.update({}, curve, now);

    const bool cardShown = phase == Phase::card || phase == Phase::cursor;
    // Has to be worked out before card_ is updated below, since it compares the new phase with the
    // card as the previous call left it. paintCard() uses it to choose how far the card shrinks.
    cardLeaving_ = !cardShown && card_.contains(cardKey);
    if (cardShown)
        card_.update({{cardKey, cardLayout().card}}, curve, now);
    else
        card_.update({}, curve, now);
    animateTo(pillScale_, timeline_.cursorPressed() ? 0.92 : 1, curve, now);

    // The frame is left empty because the position comes from cursorProgress_ through
    // pointerTip(); the item serves for its presence alone.
    if (timeline_.cursorVisible())
        pointer_.update({{pointerKey, QRectF()}}, curve, now);
    else
        pointer_.update({}, curve, now);
    animateTo(cursorProgress_, timeline_.cursorProgress(), curve, now);
    animateTo(cursorScale_, timeline_.cursorPressed() ? OnboardingCursor::pressedScale : 1, curve, now);
    burst_.setTrigger(timeline_.burst(), now, {reduceMotion, snapshot});
}

// The ring turns for as long as the reading phase lasts, so it counts even when no value is
// moving. The blinking caret is left out, as nextCaretChange() gives the time of its next step. A
// new animated member belongs both here and in changedAreas().
bool OnboardingLiveDemoScene::isAnimating(Clock::TimePoint now) const {
    return composeHeight_.isAnimating(now) || accentBorder_.isAnimating(now) || pillScale_.isAnimating(now) ||
           cursorProgress_.isAnimating(now) || cursorScale_.isAnimating(now) || messages_.isAnimating(now) ||
           composeLine_.isAnimating(now) || placeholder_.isAnimating(now) || indicator_.isAnimating(now) ||
           card_.isAnimating(now) || pointer_.isAnimating(now) || burst_.isAnimating(now) ||
           (indicatorKind(timeline_.phase()) == 1 && !reduceMotion_);
}

// Lists the rectangles that may look different at `now` from how they looked at `since`, cut to
// the window. An empty list means nothing moved between the two times.
std::vector<QRectF> OnboardingLiveDemoScene::changedAreas(Clock::TimePoint since,
                                                          Clock::TimePoint now) const {
    // Both times are asked because an animation that ran at `since` may have ended by `now`. Its
    // last step still has to be painted, or the item would stay just short of its resting place.
    auto moving = [&](const auto& value) { return value.isAnimating(since) || value.isAnimating(now); };
    const QRectF window(QPointF(0, 0), size_);
    // The compose box growing moves the conversation; a message moves the others.
    if (moving(composeHeight_) || moving(messages_))
        return {window};
    const bool turning = indicatorKind(timeline_.phase()) == 1 && !reduceMotion_;
    const bool line = moving(accentBorder_) || moving(composeLine_) || moving(placeholder_) ||
                      caretOn(since, false) != caretOn(now, false);
    const bool pointer = moving(pointer_) || moving(cursorProgress_) || moving(cursorScale_);
    std::vector<QRectF> areas;
    // What moves has to be cleared where it was and drawn where it is, so the areas are gathered
    // for both times. They may overlap or repeat.
    for (const Clock::TimePoint at : {since, now}) {
        const ComposeLayout compose = composeLayout(composeHeight_.value(at));
        if (line)
            areas.push_back(composeArea(at));
        // The widest indicator is the words-saved pill, growing leftwards, with its shadow.
        if (moving(indicator_) || turning)
            areas.push_back(compose.indicator.adjusted(-160, -14, 14, 16));
        if (moving(burst_))
            areas.push_back(OnboardingBurst::bounds(compose.indicator.center(), burstSize));
        // Pointer items that have faded out add nothing. The scale counts as at least 1, so a
        // pressed, smaller pointer still clears the area it has at full size.
        if (pointer)
            for (const auto& item : pointer_.items(at))
                if (item.presence > 0)
                    areas.push_back(OnboardingCursor::bounds(pointerTip(cursorProgress_.value(at)),
                                                             std::max(1.0, cursorScale_.value(at))));
    }
    // The card only shrinks from its full size as it comes and goes.
    if (moving(card_) || moving(pillScale_))
        areas.push_back(cardLayout().card.adjusted(-40, -30, 40, 50));
    // An area wholly outside the window becomes an empty rectangle but stays in the list.
    for (QRectF& area : areas)
        area = area.intersected(window);
    return areas;
}

// The box at its height at `now`, with 24 on each side for what is drawn around the line and the
// border.
QRectF OnboardingLiveDemoScene::composeArea(Clock::TimePoint now) const {
    return composeLayout(composeHeight_.value(now)).box.adjusted(-24, -24, 24, 24) &
           QRectF(QPointF(0, 0), size_);
}

// A snapshot shows the caret at whatever time it is taken, so the picture does not depend on the
// clock.
bool OnboardingLiveDemoScene::caretOn(Clock::TimePoint now, bool snapshot) {
    if (snapshot)
        return true;
    // The clock is divided into half seconds and the caret shows in the even ones: 3.2 s gives 6,
    // which is on, and 3.7 s gives 7, which is off.
    const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    return static_cast<long long>(std::floor(seconds * 2)) % 2 == 0;
}

// Rounds down to a half second and adds one, so the result lies after `now` even when `now` is
// itself a boundary: 3.2 s gives 3.5 s, and 3.5 s gives 4 s. It counts from the same epoch as
// caretOn(), which keeps the two in step.
Clock::TimePoint OnboardingLiveDemoScene::nextCaretChange(Clock::TimePoint now) {
    const auto half = std::chrono::milliseconds(500);
    const auto since = now.time_since_epoch();
    return Clock::TimePoint((since / half + 1) * half);
}

// Describes what would be shown at `now` without painting. With no card or pointer item the
// matching fields keep the defaults from Frame.
OnboardingLiveDemoScene::Frame OnboardingLiveDemoScene::frame(Clock::TimePoint now) const {
    Frame result;
    for (const auto& item : card_.items(now))
        result.cardPresence = item.presence;
    for (const auto& item : pointer_.items(now)) {
        result.pointerTip = pointerTip(cursorProgress_.value(now));
        result.pointerOpacity = std::clamp(item.presence, 0.0, 1.0);
        result.pointerScale = cursorScale_.value(now);
    }
    result.messages = messages_.items(now);
    result.composeText = shownText();
    // Stays true while a placeholder item is listed, however faint it is.
    result.placeholder = !placeholder_.items(now).empty();
    return result;
}

// Draws the parts in rising order, so later ones cover earlier ones.
void OnboardingLiveDemoScene::paint(QPainter& painter, Clock::TimePoint now,
                                    const EnvironmentValues& environment) const {
    for (int part = 0; part < parts; ++part)
        paintPart(painter, part, now, environment);
}

// Draws one layer of the scene by itself and restores the painter afterwards, so a caller can
// repaint or keep the parts separately. Part 0 is the window, 1 the conversation, 2 the compose
// box, 3 the card, and other numbers draw the pointer.
void OnboardingLiveDemoScene::paintPart(QPainter& painter, int part, Clock::TimePoint now,
                                        const EnvironmentValues& environment) const {
    const Appearance appearance = environment.appearance;
    const QRectF window(QPointF(0, 0), size_);
    const QPainterPath shape = Drawing::roundedRect(window, 14);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Noted before drawing because the helpers that paint from kept layers read it later. Calling
    // one of them without going through here would use the scale of the last painted part.
    deviceScale_ = OnboardingLayerCache::keptScale(painter);
    // What lies inside the window stays clear of its rounded corners (the burst too, by a few
    // points): the window's rectangle clips it, which the raster engine blends through far faster
    // than a rounded clip.
    switch (part) {
    case 0:
        // The window with its shadow and chrome never changes: it is drawn once and kept.
        backgroundLayer_.paint(painter, window.adjusted(-40, -30, 40, 50),
                               QStringLiteral("window %1 %2").arg(int(appearance)).arg(size_.width()),
                               [&](QPainter& p) {
                                   // The shadow falls outside the window, so it is drawn before
                                   // the clip is set. The chrome has square corners and needs the
                                   // clip, and the border comes last so the bars do not cover it.
                                   paintShadow(p, appearance);
                                   p.fillPath(shape, environment.dark() ? grey(0.115) : QColor(Qt::white));
                                   p.save();
                                   p.setClipPath(shape);
                                   paintChrome(p, appearance);
                                   p.restore();
                                   Drawing::strokeInside(p, shape, Theme::cardRule().resolved(appearance), 1);
                               });
        break;
    case 1: {
        // The conversation, clipped to its area without antialiasing.
        const ComposeLayout compose = composeLayout(composeHeight_.value(now));
        // This replaces the clip that is in force, and the next call narrows it to the space
        // between the title bar and the top of the box at its present height. Messages that slide
        // in from below are thus hidden behind the box's edge.
        painter.setClipRect(window);
        painter.setClipRect(
            QRectF(sidebarWidth + 1, titleBarHeight, conversationWidth(), compose.box.top() - titleBarHeight),
            Qt::IntersectClip);
        for (const auto& item : messages_.items(now)) {
            const OnboardingBlurSlideModifier active =
                OnboardingBlurSlideModifier{0, 40, 6, 0, 1}.under(MotionPolicy{reduceMotion_});
            // Each message is drawn once and kept; it only moves up as new ones arrive, and blurs
            // in or out as a blend of its kept pictures.
            const QRectF local(QPointF(0, 0), item.frame.size());
            const QString key = QStringLiteral("message %1 %2").arg(item.key).arg(int(appearance));
            const auto draw = [&](QPainter& q) { paintMessage(q, item.key, local, appearance); };
            painter.save();
            // The picture is drawn from its own origin and moved into place here, so a message
            // that shifts does not need a new picture.
            painter.translate(item.frame.topLeft());
            paintLayered(painter, messageLayers_[item.key], local.adjusted(-2, -2, 2, 2), key,
                         transition(active, item.presence), active.blur, draw);
            painter.restore();
        }
        break;
    }
    case 2:
        painter.setClipRect(window);
        // The box is filled first, as filling it later would cover the text.
        paintComposeFrame(painter, composeLayout(composeHeight_.value(now)), accentBorder_.value(now),
                          environment);
        paintCompose(painter, now, environment);
        break;
    case 3:
        // The card's picture is cut to the window, so it takes no clip: under the window's rounded
        // one, each frame's stretched picture would go through a picture of the device's pixels
        // first.
        paintCard(painter, now, environment);
        break;
    default:
        painter.setClipPath(shape);
        paintPointer(painter, now);
        break;
    }
    painter.restore();
}

// Uses the same corner radius, 14, as the window's shape in paintPart(); the two have to agree for
// the shadow to follow the corners.
void OnboardingLiveDemoScene::paintShadow(QPainter& painter, Appearance appearance) const {
    Drawing::drawShadow(painter, Drawing::roundedRect(QRectF(QPointF(0, 0), size_), 14),
                        Theme::cardShadow().resolved(appearance), 24, QPointF(0, 12));
}

// Draws something in transition from its kept picture. `look` is the state at this moment, with
// the blur reached so far, while `blur` is the full blur of the transition. `draw` paints in the
// same coordinates as `bounds`, and `key` has to change whenever its result would.
void OnboardingLiveDemoScene::paintLayered(QPainter& painter, OnboardingLayerCache& layer,
                                           const QRectF& bounds, const QString& key,
                                           const OnboardingBlurSlideModifier& look, double blur,
                                           const std::function<void(QPainter&)>& draw) const {
    // Sharp, the kept picture is drawn as it is; blurred, its kept blurred form is blended in,
    // instead of drawing and blurring it anew each frame.
    if (look.blur >= 1) {
        layer.paintTransition(painter, bounds, key, look, blur, draw);
        return;
    }
    look.paint(painter, bounds, [&](QPainter& p) {
        layer.paint(p, bounds, key, draw, deviceScale_, OnboardingLayerCache::transitionRoom(blur));
    });
}

// Draws the title bar and sidebar with square corners and relies on the caller's clip to round
// them. What is drawn here ends up in the kept background, so nothing that changes over time
// belongs in it.
void OnboardingLiveDemoScene::paintChrome(QPainter& painter, Appearance appearance) const {
    const bool dark = appearance == Appearance::dark;
    const QColor rule = Theme::cardRule().resolved(appearance);
    // Title bar.
    const QRectF bar(0, 0, size_.width(), titleBarHeight);
    painter.fillRect(bar, dark ? grey(0.15) : grey(0.965));
    // The tile in the sidebar is also drawn with drawPath(), and only the brush is set again
    // before it, so it relies on this too for having no outline.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink(appearance, 0.13));
    // The dots are 10 wide and start at 12, 29 and 46.
    for (int k = 0; k < 3; ++k)
        painter.drawEllipse(QRectF(12 + k * 17, 10, 10, 10));
    const QFont barFont = Drawing::font(12, QFont::DemiBold);
    const QString channel = QStringLiteral("# launch-planning");
    Text::draw(painter, QPointF(bar.center().x() - Text::width(channel, barFont) / 2, 7), channel, barFont,
               Theme::ink2().resolved(appearance));
    painter.fillRect(QRectF(0, titleBarHeight - 1, size_.width(), 1), rule);

    // Sidebar.
    const QRectF side(0, titleBarHeight, sidebarWidth, size_.height() - titleBarHeight);
    painter.fillRect(side, dark ? grey(0.095) : grey(0.975));
    painter.fillRect(QRectF(sidebarWidth, titleBarHeight, 1, side.height()), rule);
    // From here y runs down the sidebar. The tile is at 42, the first heading at 73 and the
    // channel rows at 92, 119 and 146; the second heading follows at 181 and the names at 200 and
    // 225.
    double y = side.top() + 12;
    const double x = 12;
    const QRectF tile(x, y, 18, 18);
    painter.setBrush(QColor::fromRgbF(0.78f, 0.4f, 0.24f));
    painter.drawPath(Drawing::roundedRect(tile, 5));
    const QFont tileFont = Drawing::font(10, QFont::Bold);
    Text::draw(painter, QPointF(tile.center().x() - Text::width(QStringLiteral("B"), tileFont) / 2, y + 3),
               QStringLiteral("B"), tileFont, Qt::white);
    Text::draw(painter, QPointF(x + 25, y + 1), QStringLiteral("Birch Works"),
               Drawing::font(12.5, QFont::Bold), Theme::ink().resolved(appearance));
    y += 18 + 10 + 3;
    const QFont sectionFont = Drawing::font(10.5, QFont::DemiBold);
    const QColor ink3 = Theme::ink3().resolved(appearance);
    Text::draw(painter, QPointF(x, y), QStringLiteral("Channels"), sectionFont, ink3);
    y += 14 + 2 + 3;
    for (const auto& [title, selected] :
         {std::pair{QStringLiteral("general"), false}, std::pair{QStringLiteral("launch-planning"), true},
          std::pair{QStringLiteral("design-crit"), false}}) {
        const QRectF row(x, y, sidebarWidth - 24, 24);
        if (selected)
            painter.fillPath(Drawing::roundedRect(row, 6),
                             Drawing::withAlpha(Theme::accent().resolved(appearance), 0.14));
        const QColor color =
            selected ? Theme::ink().resolved(appearance) : Theme::ink2().resolved(appearance);
        Symbols::paint(painter, u"number", QRectF(row.left() + 7, row.top(), 10, row.height()), 10,
                       Symbols::Weight::semibold, color);
        Text::draw(painter, QPointF(row.left() + 7 + 10 + 6, row.top() + 4), title,
                   Drawing::font(12, selected ? QFont::DemiBold : QFont::Normal), color);
        y += row.height() + 3;
    }
    y += 8;
    Text::draw(painter, QPointF(x, y), QStringLiteral("Direct messages"), sectionFont, ink3);
    y += 14 + 2 + 3;
    for (const QString& name : {QStringLiteral("Tobin Varga"), QStringLiteral("Helga Castell")}) {
        OnboardingAvatar(name, 15).paint(painter, QPointF(x + 7, y + 3.5));
        Text::draw(painter, QPointF(x + 7 + 15 + 6, y + 3), name, Drawing::font(12),
                   Theme::ink2().resolved(appearance));
        y += 22 + 3;
    }
}

// Draws one message into `frame`, whose width has to be the one messageLayout() measured with.
// Otherwise the text could wrap into more lines than the height allows.
void OnboardingLiveDemoScene::paintMessage(QPainter& painter, int number, const QRectF& frame,
                                           Appearance appearance) const {
    const Message& m = message(number);
    OnboardingAvatar(m.avatar, messageAvatar).paint(painter, frame.topLeft());
    double x = frame.left() + messageAvatar + messageSpacing;
    const double top = frame.top();
    // Text::draw() returns the width it used, so the time and the tag follow the name at gaps of
    // 6, however long the name is.
    x += Text::draw(painter, QPointF(x, top), m.name, Drawing::font(12, QFont::Bold),
                    Theme::ink().resolved(appearance)) +
         6;
    x += Text::draw(painter, QPointF(x, top + 1.5), m.time, Drawing::font(10.5),
                    Theme::ink3().resolved(appearance)) +
         6;
    if (m.tag == Message::Tag::polished) {
        const QColor accent = Theme::accentText().resolved(appearance);
        Symbols::paint(painter, u"sparkle", QRectF(x, top, 10, headerHeight), 9, Symbols::Weight::semibold,
                       accent);
        Text::draw(painter, QPointF(x + 13, top + 2), QStringLiteral("Polished"),
                   Drawing::font(10, QFont::DemiBold), accent);
    } else if (m.tag == Message::Tag::replied) {
        OnboardingReplyTag::paint(painter, QPointF(x, top + 1.5), appearance);
    }
    const double textWidth = frame.width() - messageAvatar - messageSpacing;
    messageText(m.text, textWidth)
        .paint(painter, QPointF(frame.left() + messageAvatar + messageSpacing, top + headerHeight + 2),
               ink(appearance, 0.88));
}

// Fills the box and draws its border, mixed from a neutral colour at an `accent` of 0 to the lit
// one at 1.
void OnboardingLiveDemoScene::paintComposeFrame(QPainter& painter, const ComposeLayout& compose,
                                                double accent, const EnvironmentValues& environment) const {
    const Appearance appearance = environment.appearance;
    const QPainterPath box = Drawing::roundedRect(compose.box, 10);
    painter.fillPath(box, environment.dark() ? QColor::fromRgbF(1, 1, 1, 0.04f) : QColor(Qt::white));
    const QColor neutral = ink(appearance, 0.14);
    const QColor lit = Drawing::withAlpha(Theme::accent().resolved(appearance), 0.45);
    const QColor border = Theme::mix(neutral, lit, accent);
    if (environment.snapshot) {
        Drawing::strokeInside(painter, box, border, 1);
        return;
    }
    Drawing::strokeInsideFaded(painter, box, border, 1, 10);
}

// Draws the contents of the box: placeholder, text line, indicator and burst. The places come from
// the box's height at this moment, and of the items only the key and presence are used, not the
// frame.
void OnboardingLiveDemoScene::paintCompose(QPainter& painter, Clock::TimePoint now,
                                           const EnvironmentValues& environment) const {
    const Appearance appearance = environment.appearance;
    const ComposeLayout compose = composeLayout(composeHeight_.value(now));
    for (const auto& item : placeholder_.items(now)) {
        painter.save();
        painter.setOpacity(std::clamp(item.presence, 0.0, 1.0));
        Text::draw(painter, compose.textArea.topLeft(), QStringLiteral("Message #launch-planning"),
                   Drawing::font(textSize), Theme::ink3().resolved(appearance));
        painter.restore();
    }

    const Phase phase = timeline_.phase();
    // The caret shows while idle or typing. When it is off it becomes transparent and stays in the
    // text, so the line does not wrap differently as it blinks.
    const bool caret = caretOn(now, environment.snapshot) && (phase == Phase::idle || phase == Phase::typing);
    const QColor caretColor = Drawing::withAlpha(Theme::accent().resolved(appearance), caret ? 1 : 0);
    for (const auto& item : composeLine_.items(now)) {
        const bool isAccepted = item.key == 1;
        // The rewrite is asked for directly because after sending shownText() is already empty,
        // while the accepted line may still be on its way out.
        const QString text = isAccepted ? OnboardingLiveDemoTimeline::rewrite() : shownText();
        const TextBlock block = composeBlock(text, compose.textArea.width(), caretColor);
        const QRectF lineRect(compose.textArea.topLeft(), block.size());
        const OnboardingBlurSlideModifier active =
            OnboardingBlurSlideModifier::standard().under(MotionPolicy{reduceMotion_});
        // The line is drawn once for its text and kept, also while it blurs in or out.
        const QRectF local(QPointF(0, 0), lineRect.size());
        const auto draw = [&](QPainter& q) {
            if (isAccepted) {
                // Only the text is banded, not the invisible caret after it.
                const TextBlock bare =
                    OnboardingSceneText::block(text, Drawing::font(textSize), compose.textArea.width());
                q.fillPath(Drawing::roundedRect(QRectF(QPointF(0, 0), bare.size()).adjusted(-3, -3, 3, 3), 4),
                           Theme::ins().resolved(appearance));
            }
            block.paint(q, QPointF(0, 0), Theme::ink().resolved(appearance));
        };
        painter.save();
        painter.translate(lineRect.topLeft());
        // The key holds all that alters the picture here: appearance, caret and text. The text is
        // put in last, as a percent sign with a digit in it would otherwise be taken for a place
        // to fill by a later arg().
        paintLayered(painter, lineLayers_[item.key], local.adjusted(-4, -4, 4, 4),
                     QStringLiteral("line %1 %2 %3").arg(int(appearance)).arg(caret).arg(text),
                     transition(active, item.presence), active.blur, draw);
        painter.restore();
    }

    for (const auto& item : indicator_.items(now))
        paintIndicator(painter, item.key, compose.indicator, now, environment);
    // Drawn after the indicator so that it lies on top, and centred on the slot as changedAreas()
    // assumes.
    OnboardingBurst::paint(painter, compose.indicator.center(), burstSize, Theme::good().resolved(appearance),
                           Theme::accent().resolved(appearance), burst_.progress(now));
}

// Draws one indicator, scaled and faded by its own presence. Two kinds can show at once, for
// example the ring leaving as the pill arrives, so the presence is looked up by key.
void OnboardingLiveDemoScene::paintIndicator(QPainter& painter, int kind, const QRectF& area,
                                             Clock::TimePoint now,
                                             const EnvironmentValues& environment) const {
    const Appearance appearance = environment.appearance;
    double presence = 1;
    for (const auto& item : indicator_.items(now))
        if (item.key == kind)
            presence = item.presence;
    // The scale at a presence of 0. At a presence of 0.5 the ring is at 0.3 + 0.7 * 0.5 = 0.65 and
    // the pill at 0.5 + 0.5 * 0.5 = 0.75.
    const double from = kind == 1 ? 0.3 : kind == 2 ? 0.5 : 0.4;
    const double scale = from + (1 - from) * presence;
    const QColor accent = Theme::accent().resolved(appearance);
    QRectF rect;
    // All kinds end at the right edge of the slot. The pill is 30 wider than its text and grows to
    // the left; the other two are circles 22 across.
    if (kind == 2) {
        const QFont font = Drawing::font(11, QFont::Bold);
        const double width = 8 + 10 + 4 + Text::width(wordsSavedText(), font) + 8;
        rect = QRectF(area.right() - width, area.top(), width, 22);
    } else {
        rect = QRectF(area.right() - 22, area.top(), 22, 22);
    }
    painter.save();
    // Multiplied with the opacity already set, so a fade applied by the caller still counts. It is
    // clamped for curves that overshoot, while the scale takes the raw presence and may briefly
    // pass 1.
    painter.setOpacity(painter.opacity() * std::clamp(presence, 0.0, 1.0));
    painter.translate(rect.center());
    painter.scale(scale, scale);
    painter.translate(-rect.center());
    // The ring depends on the time, so a kept picture would be out of date in the next frame. It
    // is drawn directly and returns early, with its own restore() to match the save() above.
    if (kind == 1) {
        QPainterPath circle;
        circle.addEllipse(rect);
        Drawing::drawShadow(painter, circle, Drawing::withAlpha(accent, 0.35), 6);
        painter.fillPath(circle, Theme::card().resolved(appearance));
        OnboardingShimmerRing::paint(painter, rect, 2.5, now, reduceMotion_ || environment.snapshot,
                                     appearance);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(rect.center(), 3.5, 3.5);
        painter.restore();
        return;
    }
    const auto draw = [&](QPainter& p) {
        if (kind == 2) {
            const QPainterPath capsule = Drawing::capsule(rect);
            Drawing::drawShadow(p, capsule, Drawing::withAlpha(accent, 0.45), 8, QPointF(0, 2));
            p.fillPath(capsule, accent);
            Symbols::paint(p, u"sparkle", QRectF(rect.left() + 8, rect.top(), 10, 22), 9,
                           Symbols::Weight::bold, Qt::white);
            Text::draw(p, QPointF(rect.left() + 8 + 10 + 4, rect.top() + 4), wordsSavedText(),
                       Drawing::font(11, QFont::Bold), Qt::white);
        } else {
            Symbols::paint(p, u"checkmark.circle.fill", rect, 20, Symbols::Weight::semibold, Qt::white,
                           Theme::good().resolved(appearance));
        }
    };
    // Scaled and faded as it comes and goes, it is drawn from a kept picture rather than
    // rasterised glyph by glyph each frame. (At rest it is drawn straight, on whole pixels.)
    if (!environment.snapshot && presence < 1)
        indicatorLayers_[kind].paint(painter, rect.adjusted(-14, -14, 14, 16),
                                     QStringLiteral("indicator %1 %2").arg(kind).arg(int(appearance)), draw,
                                     deviceScale_);
    else
        draw(painter);
    painter.restore();
}

// Draws the card from one kept picture and lays the Accept pill over it. The two are separate
// because the pill shrinks by itself when pressed, and a pill inside the picture would force a new
// one for each step.
void OnboardingLiveDemoScene::paintCard(QPainter& painter, Clock::TimePoint now,
                                        const EnvironmentValues& environment) const {
    const auto items = card_.items(now);
    if (items.empty())
        return;
    const Appearance appearance = environment.appearance;
    const CardLayout layout = cardLayout();
    const QRectF card = layout.card;
    const double presence = items.front().presence;
    // The card grows in from 0.6 but shrinks out just to 0.92. At a presence of 0.5 that is 0.8
    // when arriving and 0.96 when leaving. With reduced motion it keeps its size and fades.
    const double from = cardLeaving_ ? 0.92 : 0.6;
    const double scale = reduceMotion_ ? 1 : from + (1 - from) * presence;
    painter.save();
    painter.setOpacity(painter.opacity() * std::clamp(presence, 0.0, 1.0));
    // Anchored at the card's bottom-trailing corner.
    painter.translate(card.bottomRight());
    painter.scale(scale, scale);
    painter.translate(-card.bottomRight());

    // The card comes and goes as one picture, kept while it looks the same; its shadow is cut
    // where the window ends.
    cardLayer_.paint(painter, card.adjusted(-40, -30, 40, 50) & QRectF(QPointF(0, 0), size_),
                     QStringLiteral("card %1").arg(int(appearance)),
                     [&](QPainter& p) { paintCardBody(p, layout, appearance); });
    // The pill is drawn within the card's scale and opacity, so it moves and fades with it. A kept
    // picture is used while either of them is in motion; at rest and in snapshots the pill is
    // drawn directly.
    const double pressed = pillScale_.value(now);
    paintAcceptPill(painter, layout.accept, pressed, appearance,
                    !environment.snapshot && (presence < 1 || pressed != 1));
    painter.restore();
}

// Draws what the kept card picture holds, stepping y by the same amounts that cardLayout() adds
// up. The Accept pill is left out; its frame serves to place what stands beside it.
void OnboardingLiveDemoScene::paintCardBody(QPainter& painter, const CardLayout& layout,
                                            Appearance appearance) const {
    const QRectF card = layout.card;
    const QPainterPath shape = Drawing::roundedRect(card, 14);
    Drawing::drawShadow(painter, shape, Theme::cardShadow().resolved(appearance), 22, QPointF(0, 10));
    Drawing::drawShadow(painter, shape, QColor::fromRgbF(0, 0, 0, 0.12f), 3, QPointF(0, 1));
    painter.fillPath(shape, Theme::card().resolved(appearance));
    Drawing::strokeInside(painter, shape, Drawing::withAlpha(Theme::accent().resolved(appearance), 0.4), 1);

    const double left = card.left() + cardPadding;
    const double inner = card.width() - 2 * cardPadding;
    double y = card.top() + cardPadding;
    BrandTile(18).paint(painter, QPointF(left, y), appearance);
    Text::draw(painter, QPointF(left + 18 + 7, y + 1), QStringLiteral("Suggested rewrite"),
               Drawing::font(textSize, QFont::Bold), Theme::ink().resolved(appearance));
    y += 18 + 10;
    OnboardingTellDiffText::layout(OnboardingLiveDemoTimeline::diff(), Drawing::font(textSize), inner, 2,
                                   appearance)
        .paint(painter, QPointF(left, y), Theme::ink().resolved(appearance));
    // Uses the height stored in the layout instead of measuring again, so the rows below land
    // where the card's total height expects them.
    y += layout.diffHeight + 10;
    const QColor ink2 = Theme::ink2().resolved(appearance);
    Symbols::paint(painter, u"lightbulb", QRectF(left, y, 10, 15), 11, Symbols::Weight::regular, ink2);
    Text::draw(painter, QPointF(left + 14, y), QStringLiteral("Led with the ask; dropped the AI filler."),
               Drawing::font(11), ink2);
    y += 15 + 10;
    painter.fillRect(QRectF(left, y, inner, 1), Theme::cardRule().resolved(appearance));
    y += 10;
    // The stats take what the two buttons leave of the row.
    const QRectF pill = layout.accept;
    const QFont pillFont = Drawing::font(11.5, QFont::DemiBold);
    const QFont dismissFont = Drawing::font(11.5, QFont::Medium);
    const QString dismiss = QStringLiteral("Dismiss");
    // The row is filled from the right: the label ends 14 before the pill, and the stats get what
    // remains up to 18 before the label.
    const double dismissLeft = pill.left() - 8 - 6 - Text::width(dismiss, dismissFont);
    Text::draw(painter, QPointF(dismissLeft, pill.top() + 5), dismiss, dismissFont, ink2);
    const double statsWidth = dismissLeft - 6 - 8 - 4 - left;
    const ReadabilityStats stats(OnboardingLiveDemoTimeline::readability(), 11.5);
    const QSizeF statsSize = stats.sizeThatFits(statsWidth);
    // Centres the stats in the row of 26, the pill's height: stats 14 high start 6 below the row's
    // top.
    stats.paint(painter, QRectF(left, y + (26 - statsSize.height()) / 2, statsWidth, statsSize.height()),
                appearance);
}

// Draws the pill scaled about its centre by `pressed`, where 1 is its full size. The scaling
// happens outside `draw`, so the kept picture serves for the whole press.
void OnboardingLiveDemoScene::paintAcceptPill(QPainter& painter, const QRectF& pill, double pressed,
                                              Appearance appearance, bool kept) const {
    const auto draw = [&](QPainter& p) {
        const QFont pillFont = Drawing::font(11.5, QFont::DemiBold);
        p.fillPath(Drawing::capsule(pill), Theme::accent().resolved(appearance));
        // The shortcut starts 5 after the width actually drawn. These offsets have to match the
        // sum in cardLayout(), or the right padding would differ from the left.
        const double acceptWidth = Text::draw(p, QPointF(pill.left() + 11, pill.top() + 5),
                                              QStringLiteral("Accept"), pillFont, Qt::white);
        Text::draw(p, QPointF(pill.left() + 11 + acceptWidth + 5, pill.top() + 5),
                   Shortcuts::accept.toString(), pillFont, QColor::fromRgbF(1, 1, 1, 0.75f));
    };
    painter.save();
    painter.translate(pill.center());
    painter.scale(pressed, pressed);
    painter.translate(-pill.center());
    if (kept)
        pillLayer_.paint(painter, pill.adjusted(-1, -1, 1, 1), QStringLiteral("pill %1").arg(int(appearance)),
                         draw, deviceScale_);
    else
        draw(painter);
    painter.restore();
}

// Places the pointer by progress along its path, so its fade, movement and press run independently
// of one another.
void OnboardingLiveDemoScene::paintPointer(QPainter& painter, Clock::TimePoint now) const {
    // The path is made of fractions of the size and the card's place, which mean nothing before
    // the scene has an area.
    if (size_.isEmpty())
        return;
    for (const auto& item : pointer_.items(now))
        OnboardingCursor::paint(painter, pointerTip(cursorProgress_.value(now)), cursorScale_.value(now),
                                std::clamp(item.presence, 0.0, 1.0));
}

} // namespace corvelle
