/*
 * Draws a message's way from a terminal pane over a wire to a chat pane, with a card raised while
 * it is held in the middle. follow turns the timeline's phase into targets for animated values and
 * lists; isAnimating, changedAreas, frame and paint then read those at a given time. Much of the
 * painting goes through kept pictures found by text keys, and workAhead hands out jobs that fill
 * the same keys a phase early. A change to what is drawn must therefore also reach its key, its
 * bounds and the job that prepares it.
 */
#include "CorvelleAppUI/Onboarding/Demos/OnboardingAgentsScene.h"

#include "CorvelleAppUI/Onboarding/Demos/OnboardingAvatar.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingCharacters.h"
#include "CorvelleAppUI/Onboarding/OnboardingBlurSlideModifier.h"
#include "CorvelleAppUI/Onboarding/OnboardingReadabilityBadge.h"
#include "CorvelleAppUI/Onboarding/OnboardingReplyTag.h"
#include "CorvelleAppUI/Onboarding/OnboardingSceneText.h"
#include "CorvelleAppUI/Onboarding/OnboardingShimmerRing.h"
#include "CorvelleAppUI/Onboarding/OnboardingTellDiffText.h"
#include "CorvelleOverlay/CardChrome.h"
#include "CorvelleShared/Theme/BrandMark.h"
#include "CorvelleShared/Theme/Symbols.h"
#include "CorvelleUIKit/Drawing.h"

#include <QPainter>
#include <array>
#include <cmath>

namespace corvelle {

namespace {

using Phase = OnboardingAgentPhase;
namespace Text = OnboardingSceneText;

constexpr double titleBarHeight = 28;
constexpr double terminalPadding = 12;
constexpr double monoSize = 10.5;
constexpr double cardWidth = 468;
constexpr double burstSize = 130;
constexpr double avatarSize = 24;
constexpr double headerHeight = 15;
// Keys need to differ only within one animated layout. The card and the ring each have a layout of
// their own and may both use 1, while the two terminal blocks share one and must not.
constexpr int cardKey = 1;
constexpr int ringKey = 1;
constexpr int draftBlockKey = 1;
constexpr int sendBlockKey = 2;
const QColor terminalBackground = QColor::fromRgbF(0.075f, 0.078f, 0.105f);

QColor white(double alpha) {
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

QColor ink(Appearance appearance, double alpha = 1) {
    return Drawing::withAlpha(Theme::ink().resolved(appearance), alpha);
}

// Presence runs from 0, fully away, to 1, settled, while towards is given the share of the effect
// to apply. A presence of 0.75 passes 0.25.
OnboardingBlurSlideModifier transition(const OnboardingBlurSlideModifier& active, double presence) {
    return OnboardingBlurSlideModifier::towards(active, 1 - presence);
}

// A curve may carry a presence past its ends, and an opacity must stay between 0 and 1.
double opacityOf(double presence) {
    return std::clamp(presence, 0.0, 1.0);
}

struct ChatMessage {
    QString name;
    QString time;
    QString text;
};

// Numbers start at 1 and must stay within 1 to 4, since they index the array directly. They are
// also the keys of the messages' layout and of their kept pictures. The third message takes its
// text from the story, so the chat shows the same words as the card's diff.
const ChatMessage& chatMessage(int number) {
    static const std::array<ChatMessage, 4> messages{{
        {QStringLiteral("Helga Castell"), QStringLiteral("10:41"),
         QStringLiteral("Finance sends the vendor numbers Thursday.")},
        {QStringLiteral("Tobin Varga"), QStringLiteral("10:43"),
         QStringLiteral("Is the vendor review still on Tuesday?")},
        {QStringLiteral("Noor Halden"), QStringLiteral("10:46"), OnboardingAgentStory::polished()},
        {QStringLiteral("Tobin Varga"), QStringLiteral("10:47"), QStringLiteral("Confirmed, Friday works.")},
    }};
    return messages[std::size_t(number - 1)];
}

// What is left of the pane beside the margins of 14 on both sides, the avatar of 24 and the gap of
// 8: the pane's width less 60.
constexpr double chatTextWidth = OnboardingAgentsScene::paneWidth - 28 - avatarSize - 8;

TextBlock chatText(const QString& text) {
    return OnboardingSceneText::block(text, Drawing::font(12), chatTextWidth);
}

OnboardingReadabilityBadge deliveredBadge() {
    return OnboardingReadabilityBadge(OnboardingAgentStory::readability());
}

// These sums mirror paintMessage and must change with it: the header of 15, a gap of 2 and the
// text, or for the third message a gap of 4, the text, 6 more and the badge. Other messages are at
// least as tall as the avatar. messageLayout stacks the messages by this height and prepareMessage
// sizes their pictures by it.
double messageHeight(int number) {
    const double text = chatText(chatMessage(number).text).size().height();
    if (number == 3)
        return headerHeight + 4 + text + 4 + 2 + deliveredBadge().sizeThatFits(chatTextWidth).height();
    return std::max(avatarSize, headerHeight + 2 + text);
}

QColor statusColor(Phase phase, Appearance appearance) {
    switch (phase) {
    case Phase::sending:
        return Theme::warning().resolved(appearance);
    case Phase::caught:
    case Phase::polishing:
    case Phase::delivering:
        return Theme::accent().resolved(appearance);
    default:
        return Theme::good().resolved(appearance);
    }
}

constexpr double terminalTextWidth = OnboardingAgentsScene::paneWidth - 2 * terminalPadding;

// The format ranges are counted in the same units as QString::size: a prompt of 5 gives 0 to 2 for
// the marker and its space, 2 to 7 for the typed text and, with a cursor, one more at 7.
TextBlock promptBlock(const QString& prompt, bool cursor) {
    QTextCharFormat marker;
    marker.setForeground(Theme::accentText().resolved(Appearance::dark));
    marker.setFontWeight(QFont::Bold);
    QTextCharFormat typed;
    typed.setForeground(Qt::white);
    QTextCharFormat block;
    block.setForeground(Theme::accentText().resolved(Appearance::dark));
    const QString text = QStringLiteral("\u203A ") + prompt + (cursor ? QStringLiteral("\u258D") : QString());
    QList<QTextLayout::FormatRange> formats{{0, 2, marker}, {2, int(prompt.size()), typed}};
    if (cursor)
        formats.append({2 + int(prompt.size()), 1, block});
    return OnboardingSceneText::block(text, Theme::monospaced(monoSize), terminalTextWidth, 2, formats);
}

TextBlock draftBlockText(const QString& draft) {
    // Narrower by 12 because paintTerminal draws the draft 12 in from the left, beside its
    // vertical bar.
    return OnboardingSceneText::block(draft, Theme::monospaced(monoSize), terminalTextWidth - 12, 2);
}

// A coloured dot and a text on one line, in the terminal's face.
double statusLine(QPainter& painter, QPointF origin, const QColor& dot, const QString& text) {
    const QFont font = Theme::monospaced(monoSize);
    const double lineHeight = Text::height(font);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(QRectF(origin.x(), origin.y() + lineHeight / 2 - 3, 6, 6));
    Text::draw(painter, QPointF(origin.x() + 12, origin.y()), text, font, white(0.9));
    return lineHeight;
}

// The bar along the top of both panes.
void paneTitleBar(QPainter& painter, const QRectF& pane, const QString& title, const QString& symbol,
                  Appearance appearance) {
    const QRectF bar(pane.left(), pane.top(), pane.width(), titleBarHeight);
    painter.fillRect(bar, ink(appearance, 0.04));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink(appearance, 0.16));
    for (int k = 0; k < 3; ++k)
        painter.drawEllipse(QRectF(bar.left() + 11 + k * 15, bar.center().y() - 4.5, 9, 9));
    const QFont font = Drawing::font(11.5, QFont::DemiBold);
    const QColor ink2 = Theme::ink2().resolved(appearance);
    // The symbol and its gap take 17, and the title is centred together with them. Without a
    // symbol the width is 0 and the text alone is centred.
    const double symbolWidth = symbol.isEmpty() ? 0 : 12 + 5;
    double x = bar.center().x() - (symbolWidth + Text::width(title, font)) / 2;
    if (!symbol.isEmpty()) {
        Symbols::paint(painter, symbol, QRectF(x, bar.top(), 12, bar.height()), 9.5,
                       Symbols::Weight::semibold, ink2);
        x += symbolWidth;
    }
    Text::draw(painter, QPointF(x, bar.center().y() - Text::height(font) / 2), title, font, ink2);
    painter.fillRect(QRectF(bar.left(), bar.bottom() - 1, bar.width(), 1),
                     Theme::cardRule().resolved(appearance));
}

// `draw`, which draws at `bounds`, drawing the same at the origin: a picture kept of it serves
// wherever `bounds` moves.
std::function<void(QPainter&)> atOrigin(const QRectF& bounds, const std::function<void(QPainter&)>& draw) {
    // The returned function keeps references to both arguments, so it must run while they still
    // exist. The callers build it inside the very call that uses it. Storing it for later would
    // leave it pointing at a rectangle and a function that are gone.
    return [&bounds, &draw](QPainter& p) {
        p.translate(-bounds.topLeft());
        draw(p);
    };
}

} // namespace

OnboardingAgentsScene::OnboardingAgentsScene(const OnboardingAgentsTimeline& timeline)
    : timeline_(timeline), burst_(timeline.burst()) {
    // Puts every animated value on its target for the first phase without a curve, so the scene
    // can be read and painted before the first real follow.
    follow(std::nullopt, {}, false, true);
}

void OnboardingAgentsScene::setSize(QSizeF size) {
    // Must return before the follow below: that one runs without a curve, so repeating it for an
    // unchanged size would cut running animations short.
    if (size == size_)
        return;
    size_ = size;
    // Messages and chip take their places from the size, so they are settled again for the new one
    // instead of sliding there.
    follow(std::nullopt, {}, reduceMotion_, true);
}

bool OnboardingAgentsScene::held() const {
    // Delivering is not part of the hold: as it begins, the card and the ring start to leave and
    // the panes lose their dim and blur while the chip travels on.
    return timeline_.phase() == Phase::caught || timeline_.phase() == Phase::polishing;
}

bool OnboardingAgentsScene::polished() const {
    // Compares by the enum's order, as other tests here do, so a phase inserted in the enum
    // changes these answers by where it stands.
    return timeline_.phase() >= Phase::delivering;
}

// The share of the way between the panes: 0 at the terminal's edge, 0.5 at the node, 1 at the
// chat's edge. When the story starts over, the target falls back to 0, but the chip is shown only
// in sending and delivering, so the way back is not a trip of its own.
double OnboardingAgentsScene::chipTarget() const {
    const Phase phase = timeline_.phase();
    if (phase <= Phase::drafting)
        return 0;
    return phase <= Phase::polishing ? 0.5 : 1;
}

QPointF OnboardingAgentsScene::chipCentre(double position) const {
    // At 0.5 this comes to half the scene's width whatever the size, which is where paintNode puts
    // the node.
    return {paneWidth + (size_.width() - 2 * paneWidth) * position, wireY};
}

// follow keys the status by phase and not by its words. Going from polishing to delivering
// therefore exchanges two entries with the same text and colour.
QString OnboardingAgentsScene::sendStatus(Phase phase) {
    switch (phase) {
    case Phase::sending:
        return QStringLiteral("Sending\u2026");
    case Phase::caught:
        return QStringLiteral("Corvelle is polishing it\u2026");
    case Phase::polishing:
    case Phase::delivering:
        return QStringLiteral("Polished. Sending\u2026");
    case Phase::delivered:
    case Phase::replied:
        return QStringLiteral("Sent, polished by Corvelle");
    default:
        return {};
    }
}

// Takes the phase as an argument instead of reading the timeline's, because workAhead asks for the
// caught phase's look while the story is still in sending.
QString OnboardingAgentsScene::promptShown(Phase phase) const {
    if (phase == Phase::idle || phase == Phase::prompting)
        return OnboardingCharacters::prefix(OnboardingAgentStory::prompt(), timeline_.promptCount());
    return OnboardingAgentStory::prompt();
}

// Phases before drafting get the whole draft although its block is not shown then. Its length
// still goes into panesKey, where it stays the same through those phases.
QString OnboardingAgentsScene::draftShown(Phase phase) const {
    if (phase == Phase::drafting)
        return OnboardingCharacters::prefix(OnboardingAgentStory::draft(), timeline_.draftCount());
    return OnboardingAgentStory::draft();
}

// Frames are relative to the chat pane's corner, and the list runs from oldest to newest. Message
// 1 is dropped when the reply comes, and message 2 is there in every phase. Called by follow,
// which lets the frames of the messages already shown move up as a new one arrives.
std::vector<std::pair<int, QRectF>> OnboardingAgentsScene::messageLayout() const {
    const Phase phase = timeline_.phase();
    std::vector<int> shown;
    if (phase < Phase::replied)
        shown.push_back(1);
    shown.push_back(2);
    if (phase >= Phase::delivered)
        shown.push_back(3);
    if (phase == Phase::replied)
        shown.push_back(4);
    // Newest just above the composer; older ones are cut off at the top when they no longer fit.
    double bottom = height - 10 - 30 - 10;
    std::vector<std::pair<int, QRectF>> frames;
    // Stacks upwards from 50 above the pane's bottom. A newest message 32 tall has its top 82
    // above the pane's bottom, and the next one ends at 94, leaving a gap of 12. Inserting at the
    // front turns the newest-first walk back into oldest-first order.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        const double h = messageHeight(*it);
        frames.insert(frames.begin(), {*it, QRectF(14, bottom - h, paneWidth - 28, h)});
        bottom -= h + 12;
    }
    return frames;
}

// Adds up what paintCardBody and forEachCardPiece place: 102 plus the text for the draft, 127 plus
// the text for the diff, whose extra 25 are the note of 15 and its gap of 10. A changed gap there
// must be changed here, or the footer runs into the text. The layout asks for an appearance, but
// only its height is read.
double OnboardingAgentsScene::cardHeight(bool polishing) const {
    const double inner = cardWidth - 28;
    const OnboardingTellDiff& diff = polishing ? OnboardingAgentStory::diff() : OnboardingAgentStory::tells();
    const double text = OnboardingTellDiffText::layout(diff, Drawing::font(12.5), inner, 2, Appearance::light)
                            .size()
                            .height();
    return 14 + 18 + 10 + text + (polishing ? 10 + 15 : 0) + 10 + 10 + 26 + 14;
}

// Sets the targets for the timeline's present phase; nothing is painted here. It must run after
// the timeline has changed and before the frame is painted, or the texts read from the timeline
// and the animated parts show different phases. A snapshot drops the curve.
void OnboardingAgentsScene::follow(const OnboardingAnimation& animation, Clock::TimePoint now,
                                   bool reduceMotion, bool snapshot) {
    reduceMotion_ = reduceMotion;
    const OnboardingAnimation curve = snapshot ? std::nullopt : animation;
    const Phase phase = timeline_.phase();

    animateTo(held_, held() ? 1 : 0, curve, now);
    animateTo(chipPosition_, chipTarget(), curve, now);
    // The chip shows only on its two trips. With reduced motion it stays hidden, since its travel
    // is all it has to tell.
    const bool chipShown = (phase == Phase::sending || phase == Phase::delivering) && !reduceMotion;
    animateTo(chipOpacity_, chipShown ? 1 : 0, curve, now);
    messages_.update(messageLayout(), curve, now);

    // The frames are left empty because paintTerminal works out the blocks' places itself; only
    // their keys and presences are used.
    std::vector<std::pair<int, QRectF>> blocks;
    if (phase >= Phase::drafting)
        blocks.push_back({draftBlockKey, QRectF()});
    if (phase >= Phase::sending)
        blocks.push_back({sendBlockKey, QRectF()});
    blocks_.update(blocks, curve, now);
    // One entry at most is current, so a new phase fades the old status out while its own fades
    // in. Before sending, the empty list takes the last one away.
    if (phase >= Phase::sending)
        status_.update({{int(phase), QRectF()}}, curve, now);
    else
        status_.update({}, curve, now);

    // Both comparisons need the card's state from the previous call, so they stand before
    // cardShown_ is overwritten.
    cardLeaving_ = !held() && cardShown_;
    const bool entering = held() && !cardShown_;
    cardShown_ = held();
    card_.update(held() ? std::vector<std::pair<int, QRectF>>{{cardKey, QRectF()}}
                        : std::vector<std::pair<int, QRectF>>{},
                 curve, now);
    // Content and height are updated only during the hold. A leaving card thus keeps its last text
    // and size while it fades, instead of changing under the viewer.
    if (held()) {
        // Content that comes in with its card does not run a transition of its own.
        cardContent_.update({{phase == Phase::polishing ? 1 : 0, QRectF()}}, entering ? std::nullopt : curve,
                            now);
        animateTo(cardHeight_, cardHeight(phase == Phase::polishing), entering ? std::nullopt : curve, now);
    }
    ring_.update(held() ? std::vector<std::pair<int, QRectF>>{{ringKey, QRectF()}}
                        : std::vector<std::pair<int, QRectF>>{},
                 curve, now);
    burst_.setTrigger(timeline_.burst(), now, {reduceMotion, snapshot});
}

// A frame is needed as long as this is true. An animated member added to follow must be added here
// as well, or its motion stops being drawn part of the way. The last term stands apart because the
// ring turns by the clock and has no target to reach.
bool OnboardingAgentsScene::isAnimating(Clock::TimePoint now) const {
    return held_.isAnimating(now) || chipPosition_.isAnimating(now) || chipOpacity_.isAnimating(now) ||
           cardHeight_.isAnimating(now) || messages_.isAnimating(now) || blocks_.isAnimating(now) ||
           status_.isAnimating(now) || card_.isAnimating(now) || cardContent_.isAnimating(now) ||
           ring_.isAnimating(now) || burst_.isAnimating(now) ||
           // The shimmer rings turn while Corvelle holds the message.
           (held() && !reduceMotion_);
}

// Lists the rectangles that differ between two frames. They must cover shadows and blur as well as
// shapes, since pixels outside them keep the older picture. The early return covers the whole
// stage, so the smaller areas matter only while the panes stand still.
std::vector<QRectF> OnboardingAgentsScene::changedAreas(Clock::TimePoint since, Clock::TimePoint now) const {
    // Asking at both times catches a motion that ended between the two frames, whose last step
    // would otherwise stay undrawn.
    auto moving = [&](const auto& value) { return value.isAnimating(since) || value.isAnimating(now); };
    // The panes' dim and blur take a step, or what they show moves: the whole stage.
    const auto panes = [&](Clock::TimePoint at) {
        // Uses the same stepped fade as paintPanes, so two frames on the same step count as equal
        // panes and leave the stage alone.
        return OnboardingLayerCache::shownFade(std::clamp(held_.value(at), 0.0, 1.0));
    };
    if (moving(messages_) || moving(blocks_) || panes(since) != panes(now))
        return {QRectF(-40, -40, size_.width() + 80, height + 80)};
    // The node is 48 across, 52.8 when grown. Its ring turns within the smaller square of 68,
    // while the square of 128 also leaves room for the larger shadow.
    const QPointF centre(size_.width() / 2, wireY);
    const bool turning = held() && !reduceMotion_;
    std::vector<QRectF> areas;
    if (moving(status_))
        areas.emplace_back(0, statusOrigin().y() - 10, paneWidth, 40);
    // The node grows with its shadow while held moves.
    if (moving(held_))
        areas.emplace_back(centre - QPointF(64, 64), QSizeF(128, 128));
    else if (moving(ring_) || turning)
        areas.emplace_back(centre - QPointF(34, 34), QSizeF(68, 68));
    if (moving(burst_))
        areas.push_back(OnboardingBurst::bounds(centre, burstSize));
    const bool card = moving(card_) || moving(cardContent_) || moving(cardHeight_);
    // Things that move need both places: the one at the earlier time to be cleared and the one at
    // the later time to be drawn.
    for (const Clock::TimePoint at : {since, now}) {
        if (moving(chipPosition_) || moving(chipOpacity_)) {
            const QPointF chip = chipCentre(chipPosition_.value(at));
            // Reaches 26 above the chip's centre but 32 below it, because its shadow falls
            // downwards. The width of 180 leaves room for the label.
            areas.emplace_back(chip.x() - 90, chip.y() - 26, 180, 58);
        }
        // The same rectangle as cardFrame gives for that moment's height; the two must agree. Its
        // bottom is fixed, so a height change moves the top edge.
        const QRectF frame(size_.width() / 2 - cardWidth / 2, height - 88 - cardHeight_.value(at), cardWidth,
                           cardHeight_.value(at));
        // The card only shrinks from its full size as it comes and goes.
        if (card)
            areas.push_back(frame.adjusted(-40, -30, 40, 50));
        else if (turning && !card_.items(at).empty())
            areas.push_back(cardBadgeMark(frame, false).adjusted(-4, -4, 4, 4));
    }
    return areas;
}

// Samples the animated values for one moment without painting. cardPresence keeps its default when
// the card's list is empty, so no card needs no special case.
OnboardingAgentsScene::Frame OnboardingAgentsScene::frame(Clock::TimePoint now) const {
    Frame result;
    result.chipPosition = chipPosition_.value(now);
    result.chipCentre = chipCentre(result.chipPosition);
    result.chipOpacity = opacityOf(chipOpacity_.value(now));
    for (const auto& item : card_.items(now))
        result.cardPresence = item.presence;
    result.held = held_.value(now);
    result.messages = messages_.items(now);
    return result;
}

void OnboardingAgentsScene::paint(QPainter& painter, Clock::TimePoint now,
                                  const EnvironmentValues& environment) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The order is the stacking: the chip passes over the wire but behind the node, and the card
    // lies over everything else.
    paintPanes(painter, now, environment);
    paintWire(painter, environment);
    paintChip(painter, now, environment);
    paintNode(painter, now, environment);
    paintCard(painter, now, environment);
    painter.restore();
}

// Returns jobs that draw the pictures the coming phase needs, split up so that they can be run one
// at a time. They hold a bare pointer to the scene, so it must outlive them, while scale and
// appearance are copied. A job helps only if its key, bounds and blur match those used when
// painting; otherwise the picture is drawn again at the moment it was meant to serve.
std::vector<std::function<void()>> OnboardingAgentsScene::workAhead(double scale, Appearance appearance) {
    std::vector<std::function<void()>> work;
    switch (timeline_.phase()) {
    case Phase::idle:
        // Its first drawing: the panes' shadows, then their chrome (into the same memory, the
        // shadows then kept), and the messages already posted.
        work.emplace_back([this, scale, appearance] {
            paneChrome_.prepare(scale, panesBounds(), chromeKey(appearance) + QStringLiteral(" shadows"),
                                [&](QPainter& p) { paintPaneShadows(p, appearance); });
        });
        work.emplace_back([this, scale, appearance] {
            paneChrome_.prepare(scale, panesBounds(), chromeKey(appearance),
                                [&](QPainter& p) { paintChrome(p, appearance); });
        });
        for (const int number : {1, 2})
            work.emplace_back(
                [this, scale, number, appearance] { prepareMessage(scale, number, appearance); });
        break;
    case Phase::sending:
        work.emplace_back([this, scale, appearance] {
            // Drawn as the hold shows them: its phase, the blocks that still come in settled.
            const QString next = panesKey(Phase::caught, appearance);
            nextPanes_.prepare(scale, panesBounds(), next, [&](QPainter& p) {
                paintPaneContent(p, {Phase::caught, Clock::TimePoint{}, true}, {appearance, false});
            });
            // Recorded right after the picture is made. paintPanes compares its own key with this
            // one, so without this line the prepared pictures would not be swapped in.
            nextPanesKey_ = next;
        });
        // The blur of 2, the live flag and the 0.9 repeat the arguments of paintPanes' own
        // cross-fade call and must change together with them. The 0.9 is the dim at full hold, 1 -
        // 0.1.
        work.emplace_back([this] { nextPanes_.prepareCrossFade(2, true, 0.9); });
        // The card comes in with the draft and its marked phrases, so that version is drawn during
        // sending; the diff's version follows during caught.
        work.emplace_back([this, scale, appearance] { prepareCard(scale, false, appearance); });
        break;
    case Phase::caught:
        // The swap's pieces, the diff's coming in and the tells' going, then the card it leaves.
        for (const auto& [polishing, piece] : {std::pair{true, 1}, {true, 2}, {true, 3}, {false, 1}})
            work.emplace_back([this, scale, polishing, piece, appearance] {
                prepareCardPiece(scale, polishing, piece, appearance);
            });
        work.emplace_back([this, scale, appearance] { prepareCard(scale, true, appearance); });
        break;
    case Phase::delivering:
    case Phase::delivered:
        // The message that lands next, and the reply after it.
        if (!reduceMotion_) {
            // Delivering prepares the polished message, which lands in delivered, and delivered
            // prepares the reply. With reduced motion both merely fade in and nothing is made
            // ahead.
            const int number = timeline_.phase() == Phase::delivering ? 3 : 4;
            work.emplace_back(
                [this, scale, number, appearance] { prepareMessage(scale, number, appearance); });
        }
        break;
    default:
        break;
    }
    return work;
}

std::vector<OnboardingAnimatedLayout::Item>
OnboardingAgentsScene::shownItems(const OnboardingAnimatedLayout& layout, const PanesState& state) const {
    if (!state.ahead)
        return layout.items(state.now);
    // Settled on a copy: the picture made ahead needs the end state, while the layout on screen
    // must go on with its own animation.
    OnboardingAnimatedLayout settled = layout;
    settled.settle();
    return settled.items(state.now);
}

QRectF OnboardingAgentsScene::panesBounds() const {
    // The margin of 40 leaves room for the panes' shadows, which have a radius of 20 and fall 10
    // lower. changedAreas names the same rectangle for the whole stage.
    return QRectF(-40, -40, size_.width() + 80, height + 80);
}

// Names what the panes' picture depends on. Lengths stand in for the prompt and the draft, since
// what is shown is a prefix of a fixed text and its length settles which one. Anything else that
// starts to vary inside the panes must be added, or an old picture stays on screen.
QString OnboardingAgentsScene::panesKey(Phase shown, Appearance appearance) const {
    return QStringLiteral("panes %1 %2 %3 %4 %5")
        .arg(int(shown))
        .arg(promptShown(shown).size())
        .arg(draftShown(shown).size())
        .arg(int(appearance))
        .arg(size_.width());
}

// Draws both panes whole for the kept picture, live or ahead of time, depending on the state
// passed. The status text is left out and painted on top by paintStatus, because it changes while
// this picture stays.
void OnboardingAgentsScene::paintPaneContent(QPainter& painter, const PanesState& state,
                                             const EnvironmentValues& environment) {
    const QRectF terminal(0, 0, paneWidth, height);
    const QRectF chat(size_.width() - paneWidth, 0, paneWidth, height);
    for (const QRectF& pane : {terminal, chat})
        Drawing::drawShadow(painter, Drawing::roundedRect(pane, 14),
                            Theme::cardShadow().resolved(environment.appearance), 20, QPointF(0, 10));
    paintTerminal(painter, terminal, state);
    paintChat(painter, chat, state, environment);
}

void OnboardingAgentsScene::paintPanes(QPainter& painter, Clock::TimePoint now,
                                       const EnvironmentValues& environment) {
    auto draw = [&](QPainter& p) { paintPaneContent(p, liveState(now), environment); };
    // The send status cross-fades on its own, over the kept picture, blurred with the panes.
    auto status = [&](QPainter& p) { paintStatus(p, now); };
    const QRectF statusBounds(statusOrigin() - QPointF(4, 4), QSizeF(paneWidth - 20, 24));
    const QRectF bounds = panesBounds();
    // Dimmed and blurred while Corvelle holds the message (and in snapshots), the panes are one
    // picture kept while nothing inside them moves. Caught, polishing and delivering show the same
    // panes: the pictures made ahead for the hold serve until the message lands.
    const bool moving = messages_.isAnimating(now) || blocks_.isAnimating(now);
    const Phase phase = timeline_.phase();
    // One look can stand for the three phases because the send row's dot has the accent colour in
    // all of them, the same two messages are posted and both terminal blocks are shown.
    const Phase look = phase == Phase::polishing || phase == Phase::delivering ? Phase::caught : phase;
    const QString key = moving ? QString() : panesKey(look, environment.appearance);
    if (!environment.snapshot && !key.isEmpty() && key == nextPanesKey_) {
        // The hold begins: the pictures made ahead take over. The ones they replace are kept
        // for their memory: the next loop draws into it rather than into fresh pages.
        std::swap(panes_, nextPanes_);
        // Cleared so that the swap happens once for each preparation; otherwise the next frame
        // would match again and bring the replaced pictures back.
        nextPanesKey_.clear();
    }
    const double held = std::clamp(held_.value(now), 0.0, 1.0);
    // Kept pictures show the fade in steps, and the dim and the status's blur follow them: between
    // two steps, a frame leaves the panes as they are.
    const double shown = key.isEmpty() ? held : OnboardingLayerCache::shownFade(held);
    const double opacity = painter.opacity();
    // Falls from 1 to 0.9 as the hold sets in; half way it is 0.95.
    const double dim = 1 - 0.1 * shown;
    painter.save();
    painter.setOpacity(opacity * dim);
    if (shown <= 0.01 && !environment.snapshot) {
        // Live and undimmed, the panes are put together from smaller pictures, so typing a
        // character or sliding a message does not redraw both panes.
        paintSharpPanes(painter, now, environment);
    } else if (shown <= 0.01) {
        panes_.paint(painter, bounds, key, draw);
    } else if (key.isEmpty()) {
        // With an empty key there is nothing to keep, so the blur follows the exact value instead
        // of the steps. The status is drawn inside this pass and blurred with the rest, which is
        // why the separate status pass below is skipped in this case.
        OnboardingBlurSlideModifier{0, 0, 2 * held, 1, 1}.paint(painter, bounds, [&](QPainter& p) {
            draw(p);
            status(p);
        });
    } else if (environment.snapshot) {
        // Dimming and blurring in: the sharp picture gives way to the blurred one.
        panes_.paintCrossFaded(painter, bounds, key, 2, shown, draw);
    } else {
        // Live frames blur it at the blur's own resolution, and keep the blurred picture dimmed
        // already: the raster engine blends a picture at an opacity at half the speed.
        painter.setOpacity(opacity);
        panes_.paintCrossFaded(painter, bounds, key, 2, shown, draw, true, 0.9);
        // The dim is part of the kept picture just drawn but not of the status, so the painter
        // takes it up again for the status.
        painter.setOpacity(opacity * dim);
    }
    if (!key.isEmpty() || shown <= 0.01)
        OnboardingBlurSlideModifier{0, 0, 2 * shown, 1, 1}.paint(painter, statusBounds, status);
    painter.restore();
}

void OnboardingAgentsScene::paintSharpPanes(QPainter& painter, Clock::TimePoint now,
                                            const EnvironmentValues& environment) {
    const QRectF terminal(0, 0, paneWidth, height);
    const QRectF chat(size_.width() - paneWidth, 0, paneWidth, height);
    const Appearance appearance = environment.appearance;
    paneChrome_.paint(painter, panesBounds(), chromeKey(appearance),
                      [&](QPainter& p) { paintChrome(p, appearance); });
    // The contents go over the finished chrome. That does not cover the message box, since the
    // messages are clipped at 40 above the pane's bottom, exactly where the box begins.
    paintTerminal(painter, terminal, liveState(now), PanePart::content);
    paintChat(painter, chat, liveState(now), environment, PanePart::content);
}

QString OnboardingAgentsScene::chromeKey(Appearance appearance) const {
    // Only appearance and width are named, so the chrome must not draw anything that depends on
    // the phase or the time.
    return QStringLiteral("chrome %1 %2").arg(int(appearance)).arg(size_.width());
}

// Radius, offset and corners repeat those in paintPaneContent. If they differed, the shadows would
// jump when the painting changes between the separate chrome and the whole picture.
void OnboardingAgentsScene::paintPaneShadows(QPainter& painter, Appearance appearance) const {
    for (const QRectF& pane : {terminalPane(), chatPane()})
        Drawing::drawShadow(painter, Drawing::roundedRect(pane, 14), Theme::cardShadow().resolved(appearance),
                            20, QPointF(0, 10));
}

QRectF OnboardingAgentsScene::terminalPane() const {
    return QRectF(0, 0, paneWidth, height);
}

QRectF OnboardingAgentsScene::chatPane() const {
    return QRectF(size_.width() - paneWidth, 0, paneWidth, height);
}

void OnboardingAgentsScene::paintChrome(QPainter& painter, Appearance appearance) {
    const QRectF terminal = terminalPane();
    const QRectF chat = chatPane();
    paintPaneShadows(painter, appearance);
    // The chrome part reads nothing from the state; it is made because both pane functions take
    // one.
    const PanesState state = liveState(Clock::TimePoint{});
    paintTerminal(painter, terminal, state, PanePart::chrome);
    paintChat(painter, chat, state, {appearance, false}, PanePart::chrome);
}

QPointF OnboardingAgentsScene::statusOrigin() const {
    // Under the whole prompt and draft, whatever has been typed: laid out once, not per frame.
    static const QPointF origin = [] {
        const double left = terminalPadding;
        const double y = titleBarHeight + terminalPadding +
                         promptBlock(OnboardingAgentStory::prompt(), false).size().height() + 10;
        // Repeats paintTerminal's sums for the send row: below the prompt a gap of 10, a title
        // line and 5, the whole draft and another 10. The two must change together, or the text
        // slips away from its row. The terminal stands at the scene's corner, so no offset is
        // added.
        const double draftHeight = Text::height(Theme::monospaced(monoSize)) + 5 +
                                   draftBlockText(OnboardingAgentStory::draft()).size().height();
        const double top = y + draftHeight + 10;
        return QPointF(left + 13, top + Text::height(Theme::monospaced(monoSize)) + 3);
    }();
    return origin;
}

// Inside the terminal, which is dark in both schemes.
void OnboardingAgentsScene::paintStatus(QPainter& painter, Clock::TimePoint now) const {
    // The status shares the send row's fade on top of its own: a row at 0.5 and a status at 0.4
    // draw at 0.2. Without a send row in the list this stays 0 and nothing is drawn.
    double block = 0;
    for (const auto& item : blocks_.items(now))
        if (item.key == sendBlockKey)
            block = opacityOf(item.presence);
    if (block <= 0)
        return;
    const QFont font = Theme::monospaced(monoSize);
    for (const auto& status : status_.items(now)) {
        const Phase shown = Phase(status.key);
        painter.save();
        painter.setOpacity(painter.opacity() * block * opacityOf(status.presence));
        Text::draw(painter, statusOrigin(), sendStatus(shown), font, statusColor(shown, Appearance::dark));
        painter.restore();
    }
}

// Paints the frame and title bar, the text inside, or both, depending on the part. The chrome case
// must return before the state is read, because its picture is kept across phases. For the content
// alone neither the background nor the clip is set, as the chrome already lies below.
void OnboardingAgentsScene::paintTerminal(QPainter& painter, const QRectF& pane, const PanesState& state,
                                          PanePart part) {
    const Appearance dark = Appearance::dark;
    const QPainterPath shape = Drawing::roundedRect(pane, 14);
    if (part == PanePart::chrome) {
        painter.fillPath(shape, terminalBackground);
        painter.save();
        painter.setClipPath(shape);
        paneTitleBar(painter, pane, QStringLiteral("Claude Code"), QStringLiteral("terminal"), dark);
        painter.restore();
        Drawing::strokeInside(painter, shape, white(0.1), 1);
        return;
    }
    painter.save();
    if (part == PanePart::whole) {
        painter.fillPath(shape, terminalBackground);
        painter.setClipPath(shape);
        paneTitleBar(painter, pane, QStringLiteral("Claude Code"), QStringLiteral("terminal"), dark);
    }

    const Phase phase = state.phase;
    const double left = pane.left() + terminalPadding;
    double y = pane.top() + titleBarHeight + terminalPadding;
    const TextBlock prompt =
        promptBlock(promptShown(phase), phase == Phase::idle || phase == Phase::prompting);
    prompt.paint(painter, QPointF(left, y), Qt::white);
    // The blocks appear from drafting on, when the prompt is whole and the cursor gone. Their top
    // therefore stands still and agrees with statusOrigin, which measures the same finished
    // prompt.
    y += prompt.size().height() + 10;

    auto drawBlock = [&](QPainter& p, int key) {
        if (key == draftBlockKey) {
            const double line =
                statusLine(p, QPointF(left, y), white(0.45), QStringLiteral("Drafting a message to #launch"));
            const TextBlock draft = draftBlockText(draftShown(phase));
            const double top = y + line + 5;
            // The bar follows the height of the draft typed so far and grows line by line with it.
            p.fillRect(QRectF(left, top, 2, draft.size().height()), white(0.16));
            draft.paint(p, QPointF(left + 12, top), white(0.78));
        } else {
            // Measured from the whole draft and not from the shown part, as in statusOrigin, so
            // the row and its status text keep to the same place.
            const double draftHeight = Text::height(Theme::monospaced(monoSize)) + 5 +
                                       draftBlockText(OnboardingAgentStory::draft()).size().height();
            const double top = y + draftHeight + 10;
            // The status text under it is drawn by paintStatus, apart from the kept picture.
            statusLine(p, QPointF(left, top), statusColor(phase, dark),
                       QStringLiteral("slack_send_message #launch"));
        }
    };
    for (const auto& item : shownItems(blocks_, state)) {
        painter.save();
        painter.setOpacity(opacityOf(item.presence));
        if (part == PanePart::content) {
            // Fading, a block is blended from a picture of it rather than glyph by glyph.
            const double lines = Text::height(Theme::monospaced(monoSize)) + 5 +
                                 draftBlockText(OnboardingAgentStory::draft()).size().height();
            // Both blocks are drawn downwards from y, so both pictures start there. The send row's
            // picture must reach past the draft: the draft's height, the gap of 10 and one more
            // line.
            const double blockHeight =
                item.key == draftBlockKey ? lines : lines + 10 + Text::height(Theme::monospaced(monoSize));
            // The key names what can change in a block: the dot's colour and the typed length.
            // Each item key has its own layer, so the two blocks do not push out each other's
            // picture.
            blockLayers_[item.key].paint(painter,
                                         QRectF(pane.left() + 4, y - 4, pane.width() - 8, blockHeight + 8),
                                         QStringLiteral("block %1 %2 %3")
                                             .arg(item.key)
                                             .arg(statusColor(phase, dark).rgba())
                                             .arg(draftShown(phase).size()),
                                         [&](QPainter& p) { drawBlock(p, item.key); });
        } else {
            drawBlock(painter, item.key);
        }
        painter.restore();
    }
    painter.restore();
    if (part == PanePart::whole)
        Drawing::strokeInside(painter, shape, white(0.1), 1);
}

void OnboardingAgentsScene::paintChat(QPainter& painter, const QRectF& pane, const PanesState& state,
                                      const EnvironmentValues& environment, PanePart part) {
    const Appearance appearance = environment.appearance;
    const QPainterPath shape = Drawing::roundedRect(pane, 14);
    // The messages' area, inside the pane's straight edges: its rectangle clips them alone.
    const QRectF messagesArea(0, titleBarHeight, paneWidth, height - titleBarHeight - 40);
    // Content alone uses one kept picture per message, drawn around the message's own corner. The
    // key holds no position, so a message pushed up by a newer one is moved as a picture and not
    // drawn again.
    if (part == PanePart::content) {
        painter.save();
        painter.translate(pane.topLeft());
        painter.setClipRect(messagesArea, Qt::IntersectClip);
        for (const auto& item : messages_.items(state.now)) {
            const OnboardingBlurSlideModifier active = messageTransition(item.key);
            const QRectF local(QPointF(0, 0), item.frame.size());
            painter.save();
            painter.translate(item.frame.topLeft());
            messageLayers_[item.key].paintTransition(
                painter, local, messageKey(item.key, appearance), transition(active, item.presence),
                active.blur, [&](QPainter& p) { paintMessage(p, item.key, local, appearance); });
            painter.restore();
        }
        painter.restore();
        return;
    }
    painter.save();
    painter.fillPath(shape,
                     environment.dark() ? QColor::fromRgbF(0.115f, 0.115f, 0.115f) : QColor(Qt::white));
    painter.setClipPath(shape);
    paneTitleBar(painter, pane, QStringLiteral("# launch"), QString(), appearance);

    if (part == PanePart::whole) {
        painter.save();
        painter.translate(pane.topLeft());
        painter.setClipRect(messagesArea, Qt::IntersectClip);
        // shownItems gives settled messages for a picture made ahead and the moving ones
        // otherwise. Their frames are relative to the pane, which the translation above accounts
        // for.
        for (const auto& item : shownItems(messages_, state))
            transition(messageTransition(item.key), item.presence)
                .paint(painter, item.frame,
                       [&](QPainter& p) { paintMessage(p, item.key, item.frame, appearance); });
        painter.restore();
    }

    // The box is 30 tall and 10 above the pane's bottom. messageLayout starts its stack 10 above
    // that, so moving the box means changing the sum there and the height of messagesArea.
    const QRectF composer(pane.left() + 10, pane.bottom() - 10 - 30, paneWidth - 20, 30);
    const QPainterPath box = Drawing::roundedRect(composer, 8);
    painter.fillPath(box, environment.dark() ? white(0.04) : QColor(Qt::white));
    Drawing::strokeInside(painter, box, ink(appearance, 0.14), 1);
    const QFont composerFont = Drawing::font(11.5);
    Text::draw(painter, QPointF(composer.left() + 10, composer.center().y() - Text::height(composerFont) / 2),
               QStringLiteral("Message #launch"), composerFont, Theme::ink3().resolved(appearance));
    painter.restore();
    Drawing::strokeInside(painter, shape, Theme::cardRule().resolved(appearance), 1);
}

// The polished message comes in from the left, the side of the wire, and the reply rises from
// below; with reduced motion both fade. Message 2 is shown in every phase and needs no effect,
// while message 1 fades as the reply takes its place. The blur given here is also used to prepare
// the kept pictures.
OnboardingBlurSlideModifier OnboardingAgentsScene::messageTransition(int number) const {
    if (!reduceMotion_ && number == 3)
        return {-24, 0, 6, 0, 1};
    if (!reduceMotion_ && number == 4)
        return {0, 30, 6, 0, 1};
    if (number == 2)
        return OnboardingBlurSlideModifier::identity();
    return OnboardingBlurSlideModifier::fade();
}

// Draws at the frame it is given, which may be the message's place in the pane or a rectangle at
// the origin for a kept picture, so every position must start from it. Its gaps are the ones
// messageHeight adds up.
void OnboardingAgentsScene::paintMessage(QPainter& p, int number, const QRectF& frame,
                                         Appearance appearance) const {
    const ChatMessage& m = chatMessage(number);
    OnboardingAvatar(m.name, avatarSize).paint(p, frame.topLeft());
    double x = frame.left() + avatarSize + 8;
    const double top = frame.top();
    // Text::draw's result moves x along the header, so the time and the mark after it follow the
    // name's width with gaps of 6.
    x += Text::draw(p, QPointF(x, top), m.name, Drawing::font(11.5, QFont::Bold),
                    Theme::ink().resolved(appearance)) +
         6;
    x += Text::draw(p, QPointF(x, top + 1.5), m.time, Drawing::font(10), Theme::ink3().resolved(appearance)) +
         6;
    if (number == 4)
        OnboardingReplyTag::paint(p, QPointF(x, top + 1), appearance);
    if (number == 3) {
        const QColor accent = Theme::accentText().resolved(appearance);
        Symbols::paint(p, u"sparkle", QRectF(x, top, 10, headerHeight), 9, Symbols::Weight::semibold, accent);
        Text::draw(p, QPointF(x + 13, top + 1.5), QStringLiteral("Polished"),
                   Drawing::font(10, QFont::DemiBold), accent);
    }
    const double textLeft = frame.left() + avatarSize + 8;
    // Message 3 has 4 under its header instead of 2, as messageHeight counts it.
    const double textTop = top + headerHeight + (number == 3 ? 4 : 2);
    const TextBlock text = chatText(m.text);
    text.paint(p, QPointF(textLeft, textTop), ink(appearance, 0.88));
    if (number == 3)
        deliveredBadge().paint(p, QPointF(textLeft, textTop + text.size().height() + 4 + 2), chatTextWidth,
                               appearance);
}

// The wire is faint ink up to the node and accent coloured after it, like the message before and
// after polishing. The halves stop 30 from the centre, clear of the node, whose radius of 24 grows
// to 26.4 during the hold.
void OnboardingAgentsScene::paintWire(QPainter& painter, const EnvironmentValues& environment) {
    const Appearance appearance = environment.appearance;
    const double from = paneWidth, to = size_.width() - paneWidth, centre = size_.width() / 2;
    auto line = [](QPainter& p, QPointF start, QPointF end, const QColor& color) {
        QPen pen(color, 1.5, Qt::CustomDashLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        // Qt counts dashes in line widths.
        pen.setDashPattern({3 / 1.5, 5 / 1.5});
        p.setPen(pen);
        p.drawLine(start, end);
    };
    auto draw = [&](QPainter& p) {
        p.save();
        line(p, QPointF(from + 6, wireY), QPointF(centre - 30, wireY), ink(appearance, 0.22));
        line(p, QPointF(centre + 30, wireY), QPointF(to - 6, wireY),
             Drawing::withAlpha(Theme::accentText().resolved(appearance), 0.7));
        p.restore();
    };
    // The wire never changes: its translucent dashes are drawn once, on the device's own pixels,
    // and kept.
    if (environment.snapshot)
        draw(painter);
    else
        wire_.paintOnDevicePixels(painter, QRectF(from + 4, wireY - 2, to - from - 8, 4),
                                  QStringLiteral("wire %1").arg(int(appearance)), draw);
}

void OnboardingAgentsScene::paintChip(QPainter& painter, Clock::TimePoint now,
                                      const EnvironmentValues& environment) {
    const Appearance appearance = environment.appearance;
    const double opacity = opacityOf(chipOpacity_.value(now));
    if (opacity <= 0)
        return;
    // The label changes between the chip's two trips: it arrives at the node as the draft and
    // fades out there, then comes back polished when delivering begins.
    const bool isPolished = polished();
    const QString symbol = isPolished ? QStringLiteral("sparkle") : QStringLiteral("text.bubble.fill");
    const QString title = isPolished ? QStringLiteral("Polished") : QStringLiteral("AI draft");
    const QFont font = Drawing::font(10.5, QFont::DemiBold);
    // Margins of 9 on both sides, a symbol of 11 and a gap of 4 add 33 to the title: a title 40
    // wide gives a chip of 73. The drawing below places its parts by the same numbers.
    const double width = 9 + 11 + 4 + Text::width(title, font) + 9;
    const QPointF centre = chipCentre(chipPosition_.value(now));
    const QRectF chip(centre.x() - width / 2, centre.y() - 11, width, 22);
    const QPainterPath capsule = Drawing::capsule(chip);
    const QColor foreground = isPolished ? QColor(Qt::white) : Theme::ink().resolved(appearance);
    const QColor rule = isPolished ? white(0.3) : Theme::cardRule().resolved(appearance);
    auto draw = [&](QPainter& p) {
        Drawing::drawShadow(p, capsule, Theme::cardShadow().resolved(appearance), 8, QPointF(0, 3));
        p.fillPath(capsule,
                   isPolished ? Theme::accent().resolved(appearance) : Theme::card().resolved(appearance));
        if (environment.snapshot)
            Drawing::strokeInside(p, capsule, rule, 1);
        else
            Drawing::strokeInsideFaded(p, capsule, rule, 1, chip.height() / 2);
        Symbols::paint(p, symbol, QRectF(chip.left() + 9, chip.top(), 11, 22), 9.5, Symbols::Weight::bold,
                       foreground);
        Text::draw(p, QPointF(chip.left() + 9 + 11 + 4, chip.center().y() - Text::height(font) / 2), title,
                   font, foreground);
    };
    // Fully shown, the chip is drawn straight at its exact place, so no picture has to follow its
    // travel.
    if (environment.snapshot || opacity >= 1) {
        painter.save();
        painter.setOpacity(painter.opacity() * opacity);
        draw(painter);
        painter.restore();
        return;
    }
    // Fading in or out, the chip is drawn whole, on the device's own pixels, and faded as one;
    // kept while it fades where it stands.
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    // The picture reaches 12 past the sides and the top but 16 past the bottom, for the shadow
    // that falls 3 lower. The key names the label's state and the appearance, which between them
    // settle the words and colours.
    chip_.paintOnDevicePixels(painter, chip.adjusted(-12, -12, 12, 16),
                              QStringLiteral("chip %1 %2").arg(isPolished).arg(int(appearance)), draw);
    painter.restore();
}

void OnboardingAgentsScene::paintNode(QPainter& painter, Clock::TimePoint now,
                                      const EnvironmentValues& environment) {
    const Appearance appearance = environment.appearance;
    const QPointF centre(size_.width() / 2, wireY);
    const double held = held_.value(now);
    // Grows from 1 to 1.1 with the hold. The 1.1 used for the tile's kept size below is this
    // formula at full hold and must follow it.
    const double scale = 1 + 0.1 * held;
    const QRectF node(centre.x() - 24, centre.y() - 24, 48, 48);
    painter.save();
    // Scaling between these two translations keeps the centre in place, so the node grows evenly
    // and stays on the wire.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    QPainterPath circle;
    circle.addEllipse(node);
    // The shadow grows from radius 8 to 16 while held: two kept shadows cross-fade.
    const double grown = std::clamp(held, 0.0, 1.0);
    const double base = painter.opacity();
    if (grown < 1) {
        painter.setOpacity(base * (1 - grown));
        Drawing::drawShadow(painter, circle, Theme::cardShadow().resolved(appearance), 8, QPointF(0, 3));
    }
    if (grown > 0) {
        painter.setOpacity(base * grown);
        Drawing::drawShadow(painter, circle, Theme::cardShadow().resolved(appearance), 16, QPointF(0, 3));
    }
    painter.setOpacity(base);
    painter.fillPath(circle, Theme::card().resolved(appearance));
    double ring = 0;
    for (const auto& item : ring_.items(now))
        ring = opacityOf(item.presence);
    // The plain outline gives way as the ring comes in: with the ring at 0.3 the outline is at
    // 0.7. At either end only one of the two is drawn.
    if (ring < 1) {
        const QColor rule = Theme::cardRule().resolved(appearance);
        painter.save();
        if (environment.snapshot) {
            painter.setOpacity(1 - ring);
            Drawing::strokeInside(painter, circle, rule, 1);
        } else {
            Drawing::strokeInsideFaded(painter, circle, Drawing::withAlpha(rule, 1 - ring), 1, 24);
        }
        painter.restore();
    }
    if (ring > 0) {
        painter.save();
        painter.setOpacity(ring);
        OnboardingShimmerRing::paint(painter, node, 2.5, now, reduceMotion_ || environment.snapshot,
                                     appearance);
        painter.restore();
    }
    const QPointF tile = centre - QPointF(15, 15);
    // Kept at the node's size of the moment; while the node grows or shrinks, at its largest
    // size, drawn smaller, rather than drawn anew each frame.
    const double kept = held_.isAnimating(now) ? 1.1 : scale;
    if (environment.snapshot)
        BrandTile(30).paint(painter, tile, appearance);
    else
        tile_.paint(
            painter, QRectF(tile, QSizeF(30, 30)).adjusted(-1, -1, 1, 1),
            QStringLiteral("tile %1 %2").arg(int(appearance)).arg(kept),
            [&](QPainter& p) { BrandTile(30).paint(p, tile, appearance); },
            OnboardingLayerCache::keptScale(painter) * kept);
    // Restored here so that the burst and the name below keep their size and place while the node
    // grows.
    painter.restore();
    OnboardingBurst::paint(painter, centre, burstSize, Theme::good().resolved(appearance),
                           Theme::accent().resolved(appearance), burst_.progress(now));
    const QFont label = Drawing::font(10.5, QFont::DemiBold);
    const QString name = QStringLiteral("Corvelle");
    Text::draw(
        painter,
        QPointF(centre.x() - Text::width(name, label) / 2, node.bottom() + 18 - Text::height(label) / 2),
        name, label, Theme::ink2().resolved(appearance));
}

void OnboardingAgentsScene::paintCard(QPainter& painter, Clock::TimePoint now,
                                      const EnvironmentValues& environment) {
    // The list still holds the card while it fades out, so it is painted until its leaving has
    // ended and not just until the hold ends.
    const auto items = card_.items(now);
    if (items.empty())
        return;
    const Appearance appearance = environment.appearance;
    const double presence = items.front().presence;
    // The card comes in from 0.4 of its size and leaves towards 0.3. At half presence that gives
    // 0.7 and 0.65. At full presence both give 1, so turning from one to the other does not make a
    // settled card jump.
    const double from = cardLeaving_ ? 0.3 : 0.4;
    const double scale = reduceMotion_ ? 1 : from + (1 - from) * presence;
    const double cardHeight = cardHeight_.value(now);
    const QRectF card = cardFrame(cardHeight);
    painter.save();
    painter.setOpacity(opacityOf(presence));
    // Scaling is anchored at the middle of the bottom edge, the edge that also stays put when the
    // card's height changes.
    const QPointF anchor(card.center().x(), card.bottom());
    painter.translate(anchor);
    painter.scale(scale, scale);
    painter.translate(-anchor);

    // A card that only scales and fades, or stands still, is drawn from its kept picture; its
    // turning ring is drawn over it.
    const bool still = !cardContent_.isAnimating(now) && !cardHeight_.isAnimating(now);
    const auto content = cardContent_.items(now);
    // During a swap both contents are in the list; the one not leaving decides which layer is
    // used.
    bool polishingShown = false;
    for (const auto& item : content)
        polishingShown = polishingShown || (item.key == 1 && !item.leaving);
    // An empty key while the content or the height moves has the card drawn anew, as its look then
    // differs from frame to frame.
    const QString key = still ? cardLayerKey(polishingShown, appearance, cardHeight) : QString();
    // The draft's card and the diff's card have a layer each, so preparing the second during
    // caught does not overwrite the first, which is still on screen.
    cardLayers_[std::size_t(polishingShown)].paint(
        painter, card.adjusted(-40, -30, 40, 50), key,
        [&](QPainter& p) { paintCardBody(p, card, now, environment, !still, content); });
    // A still card's picture is made without the ring, so it is added here at the place
    // cardBadgeMark works out. The polished card has a check mark there and needs none.
    if (still && !polishingShown)
        OnboardingShimmerRing::paint(painter, cardBadgeMark(card, false), 2, now,
                                     reduceMotion_ || environment.snapshot, appearance);
    painter.restore();
}

QRectF OnboardingAgentsScene::cardFrame(double cardHeight) const {
    // The bottom stays 88 above the stage's lower edge and the height extends upwards: going from
    // 200 to 260 raises the top by 60 and leaves the footer where it is.
    return QRectF(size_.width() / 2 - cardWidth / 2, height - 88 - cardHeight, cardWidth, cardHeight);
}

QString OnboardingAgentsScene::cardLayerKey(bool polishing, Appearance appearance, double cardHeight) {
    // The height is part of the key, so a picture from prepareCard is used once the animated
    // height has settled on the value that cardHeight gave for it.
    return QStringLiteral("card %1 %2 %3").arg(polishing).arg(int(appearance)).arg(cardHeight);
}

void OnboardingAgentsScene::prepareCard(double scale, bool polishing, Appearance appearance) {
    const double cardHeight = this->cardHeight(polishing);
    const QRectF card = cardFrame(cardHeight);
    // One entry, fully present and not leaving, stands for settled content. With moving passed as
    // false the ring is left out, so the empty time point has no effect on the picture.
    const std::vector<OnboardingAnimatedLayout::Item> content{{polishing ? 1 : 0, QRectF(), 1, false}};
    cardLayers_[std::size_t(polishing)].prepare(
        scale, card.adjusted(-40, -30, 40, 50), cardLayerKey(polishing, appearance, cardHeight),
        [&](QPainter& p) {
            paintCardBody(p, card, Clock::TimePoint{}, {appearance, false}, false, content);
        });
}

void OnboardingAgentsScene::prepareCardPiece(double scale, bool polishing, int piece, Appearance appearance) {
    // Must be the same blur that paintCardBody passes as active.blur, including what reduced
    // motion makes of it, as the blurred picture is prepared for that value.
    const double blur = OnboardingBlurSlideModifier::standard().under(MotionPolicy{reduceMotion_}).blur;
    // The diff's card height serves both contents here. A piece is kept relative to its own
    // corner, so the card's height shifts the pieces without changing their pictures.
    forEachCardPiece(cardFrame(cardHeight(true)), polishing, appearance,
                     [&](int each, const QRectF& bounds, const auto& draw) {
                         if (each != piece)
                             return;
                         // The slot is content times 4 plus piece: the draft's text takes 1 and
                         // the diff's pieces take 5 to 7. Piece numbers must stay below 4 to keep
                         // the two contents apart.
                         contentLayers_[int(polishing) * 4 + piece].prepareTransition(
                             scale, QRectF(QPointF(0, 0), bounds.size()),
                             cardPieceKey(int(polishing), piece, appearance), blur, atOrigin(bounds, draw));
                     });
}

// Repeats the badge's place from paintCardBody: 14 in from the right and the top, with a mark of
// 12, a gap of 6 and the label. paintCard draws the turning ring here and changedAreas repaints
// this spot, so a badge moved in one place must be moved in both.
QRectF OnboardingAgentsScene::cardBadgeMark(const QRectF& card, bool polishing) {
    const QFont medium = Drawing::font(11.5, QFont::Medium);
    const QString badgeText = polishing ? QStringLiteral("Polished") : QStringLiteral("Polishing");
    const double badgeWidth = 12 + 6 + Text::width(badgeText, medium);
    const QRectF badge(card.right() - 14 - badgeWidth, card.top() + 14, badgeWidth, 18);
    return QRectF(badge.left(), badge.center().y() - 6, 12, 12);
}

// Draws the card in full, either once for a kept picture or anew for each frame of a swap. The
// caller sets moving to say which, and that chooses the cheaper shadows and clip as well as
// whether the ring is drawn. content comes from the caller so that prepareCard can pass a settled
// list.
void OnboardingAgentsScene::paintCardBody(QPainter& painter, const QRectF& card, Clock::TimePoint now,
                                          const EnvironmentValues& environment, bool moving,
                                          const std::vector<OnboardingAnimatedLayout::Item>& content) {
    const Appearance appearance = environment.appearance;
    // In motion there is no kept picture to lay the ring over, so it is drawn with its badge. On a
    // still card paintCard adds it, and drawing it here too would freeze one position of it into
    // the picture.
    const bool withRing = moving;
    painter.save();
    const QPainterPath shape = Drawing::roundedRect(card, 14);
    const QColor rule = Drawing::withAlpha(Theme::accent().resolved(appearance), 0.4);
    if (moving) {
        // Drawn every frame while its content swaps and its height changes: the shadows are
        // stretched from ones made once, and the outline is faded as one.
        Drawing::drawStretchedShadow(painter, card, 14, Theme::cardShadow().resolved(appearance), 22,
                                     QPointF(0, 10));
        Drawing::drawStretchedShadow(painter, card, 14, QColor::fromRgbF(0, 0, 0, 0.12f), 3, QPointF(0, 1));
        painter.fillPath(shape, Theme::card().resolved(appearance));
        Drawing::strokeInsideFaded(painter, shape, rule, 1, 14);
    } else {
        Drawing::drawShadow(painter, shape, Theme::cardShadow().resolved(appearance), 22, QPointF(0, 10));
        Drawing::drawShadow(painter, shape, QColor::fromRgbF(0, 0, 0, 0.12f), 3, QPointF(0, 1));
        painter.fillPath(shape, Theme::card().resolved(appearance));
        Drawing::strokeInside(painter, shape, rule, 1);
    }
    // What it holds keeps 14 points from its edges, clear of the rounded corners: in motion its
    // rectangle clips it, which the raster engine does far faster than the rounded outline.
    if (moving)
        painter.setClipRect(card);
    else
        painter.setClipPath(shape);

    const double left = card.left() + 14;
    // The card's 468 less 14 on both sides leaves 440 for the text, the rule and the footer.
    // cardHeight and forEachCardPiece use the same width, so lines break alike in all three.
    const double inner = cardWidth - 28;
    const double top = card.top() + 14;
    BrandTile(18).paint(painter, QPointF(left, top), appearance);
    const QFont bold = Drawing::font(12.5, QFont::Bold);
    Text::draw(painter, QPointF(left + 18 + 7, top + 1), QStringLiteral("Claude Code is sending to #launch"),
               bold, Theme::ink().resolved(appearance));
    const QColor ink2 = Theme::ink2().resolved(appearance);
    const QFont medium = Drawing::font(11.5, QFont::Medium);

    // The content swaps as a whole between the draft with its tells and the diff.
    for (const auto& item : content) {
        const bool polishing = item.key == 1;
        const OnboardingBlurSlideModifier active =
            OnboardingBlurSlideModifier::standard().under(MotionPolicy{reduceMotion_});
        // active is the full effect, whose blur the kept pictures are prepared with; look is the
        // part of it that applies at this presence.
        const OnboardingBlurSlideModifier look = transition(active, item.presence);
        const QString badgeText = polishing ? QStringLiteral("Polished") : QStringLiteral("Polishing");
        const double badgeWidth = 12 + 6 + Text::width(badgeText, medium);
        const QRectF badge(card.right() - 14 - badgeWidth, top, badgeWidth, 18);
        look.paint(painter, badge, [&](QPainter& p) {
            const QRectF mark(badge.left(), badge.center().y() - 6, 12, 12);
            if (polishing)
                Symbols::paint(p, u"checkmark.circle.fill", mark, 12, Symbols::Weight::regular, Qt::white,
                               Theme::good().resolved(appearance));
            else if (withRing)
                OnboardingShimmerRing::paint(p, mark, 2, now, reduceMotion_ || environment.snapshot,
                                             appearance);
            Text::draw(p, QPointF(badge.left() + 18, badge.center().y() - Text::height(medium) / 2),
                       badgeText, medium, ink2);
        });
        // Swapping, each piece is drawn once and kept, and its frames blend the kept pictures:
        // drawn and blurred anew, the card's text would cost more than a frame. (The turning ring
        // changes every frame; its badge is drawn straight.) A piece is kept where it stands on
        // the card, so that the card growing under it moves the picture rather than redrawing it.
        const bool swapping = item.presence < 1 && !environment.snapshot;
        forEachCardPiece(card, polishing, appearance, [&](int piece, const QRectF& bounds, const auto& draw) {
            if (!swapping)
                return look.paint(painter, bounds, draw);
            painter.save();
            painter.translate(bounds.topLeft());
            // Slot, key, blur and the rectangle at the origin match prepareCardPiece, so the
            // pieces drawn during caught are found here when the swap begins.
            contentLayers_[item.key * 4 + piece].paintTransition(
                painter, QRectF(QPointF(0, 0), bounds.size()), cardPieceKey(item.key, piece, appearance),
                look, active.blur, atOrigin(bounds, draw));
            painter.restore();
        });
    }

    // The footer stays at the card's bottom.
    const double footer = card.bottom() - 14 - 26;
    painter.fillRect(QRectF(left, footer - 10, inner, 1), Theme::cardRule().resolved(appearance));
    const QFont send = Drawing::font(11.5, QFont::DemiBold);
    const QString sends = QStringLiteral("Sends automatically");
    const QColor accent = Theme::accentText().resolved(appearance);
    const double sendsWidth = 14 + 5 + Text::width(sends, send);
    // Worked out from the right edge, so a longer label grows towards the statistics and not out
    // of the card.
    const double sendsLeft = left + inner - sendsWidth;
    Symbols::paint(painter, u"paperplane.fill", QRectF(sendsLeft, footer, 12, 26), 11,
                   Symbols::Weight::semibold, accent);
    Text::draw(painter, QPointF(sendsLeft + 14 + 5, footer + 13 - Text::height(send) / 2), sends, send,
               accent);
    painter.restore();
}

// Hands the swapping parts to each one by one, as a number, a rectangle and a function that draws
// at that rectangle. The functions refer to this call's local values, so they must be used inside
// each and not stored. Painting and preparing both go through here, which keeps their geometry the
// same.
void OnboardingAgentsScene::forEachCardPiece(
    const QRectF& card, bool polishing, Appearance appearance,
    const std::function<void(int, const QRectF&, const std::function<void(QPainter&)>&)>& each) const {
    const double left = card.left() + 14;
    const double inner = cardWidth - 28;
    const double top = card.top() + 14;
    const QColor ink2 = Theme::ink2().resolved(appearance);
    // The appearance matters here, unlike in cardHeight, because this layout is the one that gets
    // painted.
    const TextBlock text = OnboardingTellDiffText::layout(polishing ? OnboardingAgentStory::diff()
                                                                    : OnboardingAgentStory::tells(),
                                                          Drawing::font(12.5), inner, 2, appearance);
    const QRectF textRect(left, top + 18 + 10, inner, text.size().height());
    each(1, textRect,
         [&](QPainter& p) { text.paint(p, textRect.topLeft(), Theme::ink().resolved(appearance)); });
    // The draft's version has the text alone; the note and the statistics belong to the diff, so
    // pieces 2 and 3 exist only there.
    if (!polishing)
        return;
    // The gap of 10 and the height of 15 are the extra 25 that cardHeight adds for the diff.
    const QRectF note(left, textRect.bottom() + 10, inner, 15);
    each(2, note, [&](QPainter& p) {
        Symbols::paint(p, u"lightbulb", QRectF(note.left(), note.top(), 10, 15), 11, Symbols::Weight::regular,
                       ink2);
        Text::draw(p, QPointF(note.left() + 14, note.top()),
                   QStringLiteral("Dropped the canned opener, the closer and the AI filler."),
                   Drawing::font(11), ink2);
    });
    // Measured from the card's bottom, unlike the text and the note, so this piece stays in the
    // footer while the card grows upwards.
    const QRectF stats(left, card.bottom() - 14 - 26, inner / 2, 26);
    each(3, stats, [&](QPainter& p) {
        const ReadabilityStats figures(OnboardingAgentStory::readability(), 11.5);
        const QSizeF size = figures.sizeThatFits(stats.width());
        figures.paint(
            p, QRectF(stats.left(), stats.center().y() - size.height() / 2, stats.width(), size.height()),
            appearance);
    });
}

QString OnboardingAgentsScene::cardPieceKey(int content, int piece, Appearance appearance) {
    // The story's texts are fixed, so content, piece and appearance settle the picture. The
    // piece's place is left out on purpose, since a moved piece is still the same picture.
    return QStringLiteral("content %1 %2 %3").arg(content).arg(piece).arg(int(appearance));
}

void OnboardingAgentsScene::prepareMessage(double scale, int number, Appearance appearance) {
    // The same size as the frame messageLayout gives this message, but at the origin, as paintChat
    // draws it. A different size or blur here would leave the prepared picture unused when the
    // message slides in.
    const QRectF local(0, 0, paneWidth - 28, messageHeight(number));
    messageLayers_[number].prepareTransition(
        scale, local, messageKey(number, appearance), messageTransition(number).blur,
        [&](QPainter& p) { paintMessage(p, number, local, appearance); });
}

QString OnboardingAgentsScene::messageKey(int number, Appearance appearance) {
    // Leaves out the position and the phase: a message looks the same wherever it stands, and its
    // slide and fade are applied to the kept picture.
    return QStringLiteral("message %1 %2").arg(number).arg(int(appearance));
}

} // namespace corvelle
