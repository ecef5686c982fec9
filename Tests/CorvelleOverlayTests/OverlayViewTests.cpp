/*
 * Drives the badge, the card and the agent review through their models and through synthetic Qt
 * events, then checks layout, pixels, repaints and what assistive technologies are told. A model's
 * setter reaches its view within the call, and the sizes that result can be read back at once;
 * what moves is read for an instant of the scripted clock, which stands still until a test
 * advances it. Several tests compare a live view with the same view drawn as a snapshot, or with a
 * new view in the same state. Views hold on to their models and the clock, so tests declare the
 * platform first, then the model, then the view.
 */
#include "CorvelleOverlay/AgentReviewPanel.h"
#include "CorvelleOverlay/AgentReviewPresentation.h"
#include "CorvelleOverlay/CardView.h"
#include "CorvelleOverlay/IndicatorView.h"
#include "CorvelleOverlay/OverlayStyle.h"
#include "OverlayTestSupport.h"
#include "Support/BusyPool.h"
#include "Support/ImageDifference.h"

#include <QAbstractAnimation>
#include <QAccessible>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThreadPool>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

using testing::OverlayPlatform;

// MARK: Indicator

TEST(IndicatorViewLayout, CollapsedExpandedAndGrowingLeading) {
    OverlayPlatform platform;
    IndicatorModel model;
    int sizeChanges = 0;
    model.onContentSizeChange = [&] { ++sizeChanges; };
    IndicatorRootView view(model, platform.clock());
    view.resize(400, 60);
    model.setState(IndicatorState::tooLong(1240));
    // Unpinned, the state shows no label, so the badge keeps its 26 by 26 points and there is no
    // change of size to report.
    EXPECT_EQ(view.targetContentSize(), QSizeF(26, 26));
    EXPECT_EQ(sizeChanges, 0);

    model.setIsMessagePinned(true);
    // The label is measured here and not written as a number, because its width depends on the
    // fonts installed.
    const double label = IndicatorTexts::labelWidth(IndicatorTexts::label(model.state(), Appearance::light));
    // The collapsed badge's 26 points, the label and 13 more around it, rounded up to whole
    // points: a label 100.3 wide gives 139.3, so 140.
    EXPECT_EQ(model.contentSize, QSizeF(std::ceil(26 + 2 + label + 11), 26));
    EXPECT_EQ(sizeChanges, 1);
    model.setBadgeOffset({20, 10}); // a new layout at the same size reports nothing
    EXPECT_EQ(sizeChanges, 1);

    platform.advance(2); // the spring has settled
    // At rest, the offset is the badge's left edge.
    EXPECT_EQ(view.badgeRect(platform.clock().now()).left(), 20);
    model.setGrowsLeading(true);
    // Growing leading anchors the other side: the collapsed badge would span 300 to 326, so the
    // label extends to the left from 326. The clock does not move before the check, so the new
    // place and direction must hold at once and not after a spring.
    model.setBadgeOffset({300, 10});
    const QRectF leading = view.badgeRect(platform.clock().now());
    EXPECT_EQ(leading.right(), 326); // the badge's right edge stays put
    EXPECT_EQ(leading.width(), model.contentSize.width());

    // Applied shows no label even when pinned.
    model.setState(IndicatorState::applied(4));
    EXPECT_EQ(model.contentSize, QSizeF(26, 26));
}

TEST(IndicatorViewTexts, LabelsAndSpokenLabels) {
    testing::ensureGuiApp();
    // The expected texts group digits as in 12,345, which depends on Qt's default locale; it is
    // shared by the whole process and put back at the end of the test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto labelText = [](const IndicatorState& state) {
        QStringList parts;
        // A label is a list of runs, each with its own text and look; joining them with spaces
        // gives one string to compare.
        for (const auto& run : IndicatorTexts::label(state, Appearance::light))
            parts.append(run.text);
        return parts.join(' ');
    };
    EXPECT_EQ(labelText(IndicatorState::ready(0)), QString::fromUtf8("Polish · Review"));
    // The number counts the words saved. Zero and below have no saving to show, so both read
    // Review, while 7 reads −7 words with a true minus sign and not a hyphen.
    EXPECT_EQ(labelText(IndicatorState::ready(-2)), QString::fromUtf8("Polish · Review"));
    EXPECT_EQ(labelText(IndicatorState::ready(7)), QString::fromUtf8("Polish · −7 words"));
    EXPECT_EQ(labelText(IndicatorState::tooLong(12345)),
              QString::fromUtf8("Too long — select a part · 12,345 words"));
    EXPECT_TRUE(IndicatorTexts::label(IndicatorState::applied(3), Appearance::light).isEmpty());

    struct Row {
        IndicatorState state;
        bool presented;
        const char* spoken;
        bool button;
    };
    // Counts have three forms: 0 is left out of the sentence, 1 takes the singular and larger ones
    // the plural. The last column is true just where a click does something, as for ready, failed,
    // watching and streaming; states that merely report are no buttons. An open card turns the
    // ready badge's label into an offer to hide it.
    const std::vector<Row> rows = {
        {IndicatorState::ready(0), false, "Suggested rewrite ready. Show suggestion", true},
        {IndicatorState::ready(7), false, "Suggested rewrite ready, 7 fewer words. Show suggestion", true},
        {IndicatorState::ready(1), false, "Suggested rewrite ready, 1 fewer word. Show suggestion", true},
        {IndicatorState::ready(7), true, "Hide suggested rewrite", true},
        {IndicatorState::tooLong(12345), false,
         "Corvelle: this text is too long to review, 12,345 words. Select the part you want reviewed.",
         false},
        {IndicatorState::applied(0), false, "Rewrite applied", false},
        {IndicatorState::applied(4), false, "Rewrite applied, 4 fewer words", false},
        {IndicatorState::applied(1), false, "Rewrite applied, 1 fewer word", false},
        {IndicatorState::failed("Busy"), false, "Corvelle couldn't polish this text: Busy. Retry", true},
        {IndicatorState::polished(), false, "Corvelle: this text is already clear", false},
        {IndicatorState::copied(), false,
         "Corvelle couldn't write into this field. The rewrite is on the clipboard: press Control-V to paste",
         false},
        {IndicatorState::watching(), false, "Corvelle: polish this text", true},
        {IndicatorState::streaming(), false, "Corvelle is rewriting your text. Show progress", true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IndicatorTexts::accessibilityLabel(row.state, row.presented),
                  QString::fromUtf8(row.spoken));
        EXPECT_EQ(IndicatorTexts::hasButtonTrait(row.state), row.button) << row.spoken;
    }
    // The checks above are expectations, which do not leave the test when they fail, so this line
    // is reached and later tests do not inherit the English locale.
    QLocale::setDefault(QLocale::c());
}

TEST(IndicatorViewTexts, LongFailureIsCutButRetryStays) {
    testing::ensureGuiApp();
    const auto runs = IndicatorTexts::label(
        IndicatorState::failed(
            "The rewrite lost a password or key that Corvelle kept on this computer, twice over."),
        Appearance::light);
    // The size is asserted before the runs are indexed. The cap of 230 points sits on the first
    // run alone, so a message of whatever length is cut there and cannot push Retry, the last run,
    // out of the label.
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].maxWidth, 230);
    EXPECT_EQ(runs[2].text, "Retry");
}

TEST(IndicatorViewInput, HoverAndClickOnTheBadge) {
    OverlayPlatform platform;
    IndicatorModel model;
    int activations = 0;
    model.activate = [&] { ++activations; };
    IndicatorRootView view(model, platform.clock());
    view.resize(60, 50);
    // With no offset set the badge covers (10, 10) to (36, 36), so (23, 23) is its centre and (55,
    // 45), used further down, lies outside it. Events sent this way are handled before the call
    // returns, so their effect can be checked on the next line.
    QMouseEvent move(QEvent::MouseMove, QPointF(23, 23), QPointF(23, 23), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    EXPECT_TRUE(model.isHovering());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(23, 23), QPointF(23, 23), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // A release names its button but no longer lists it among those held down, which is how Qt
    // reports a real one.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(23, 23), QPointF(23, 23), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    QCoreApplication::sendEvent(&view, &release);
    EXPECT_EQ(activations, 1);
    QMouseEvent away(QEvent::MouseMove, QPointF(55, 45), QPointF(55, 45), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &away);
    EXPECT_FALSE(model.isHovering());
    // The pointer is taken on the badge's own 26 by 26 points and not on the space that surrounds
    // it in the view.
    EXPECT_EQ(view.inputRegion(view.size()).boundingRect(), QRect(10, 10, 26, 26));

    // To assistive technologies: a button named by its spoken label where a click does something,
    // a text elsewhere; its default action is the click's.
    QAccessibleInterface* badge = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(badge);
    // The interface fetched above is kept while the state changes: role and name must follow the
    // model at the time they are asked for, not the state in which the interface was made.
    model.setState(IndicatorState::watching());
    EXPECT_EQ(badge->role(), QAccessible::Button);
    EXPECT_EQ(badge->text(QAccessible::Name), "Corvelle: polish this text");
    // The action ends in the same callback as the click, so the count goes from 1 to 2.
    badge->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(activations, 2);
    model.setState(IndicatorState::applied(2));
    EXPECT_EQ(badge->role(), QAccessible::StaticText);
    EXPECT_EQ(badge->text(QAccessible::Name), "Rewrite applied, 2 fewer words");
}

TEST(IndicatorViewMotion, AnimatesUntilSettledAndNotInSnapshots) {
    OverlayPlatform platform;
    IndicatorModel model;
    IndicatorRootView view(model, platform.clock());
    view.resize(300, 50);
    model.setState(IndicatorState::applied(5));
    model.setEpoch(1);
    EXPECT_TRUE(view.isAnimating(platform.clock().now()));
    // Three seconds outlast the applied state's motion, whose tag has faded out after two.
    platform.advance(3);
    EXPECT_FALSE(view.isAnimating(platform.clock().now()));
    model.setState(IndicatorState::analyzing()); // the ring turns for as long as it works
    platform.advance(10);
    EXPECT_TRUE(view.isAnimating(platform.clock().now()));
    // The second value marks a snapshot. The ring, which would turn without end, then stands
    // still, so at the same instant the view no longer counts as moving.
    view.setEnvironment({Appearance::light, true});
    EXPECT_FALSE(view.isAnimating(platform.clock().now()));
}

// A working badge's frames turn its ring and pulse its mark over kept pictures: they never wait for
// the raster engine's thread pool (to which it hands translucent and antialiased shapes), and what
// surrounds the badge is what the badge drawn straight shows, in both schemes.
TEST(IndicatorViewMotion, AWorkingBadgesFramesLookAsDrawnStraightWithoutThePool) {
    OverlayPlatform platform;
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        IndicatorModel model;
        model.setBadgeOffset(QPointF(10, 10));
        IndicatorRootView view(model, platform.clock());
        view.resize(46, 48);
        model.setState(IndicatorState::analyzing());
        view.setEnvironment({appearance, true});
        // As a snapshot the badge is drawn straight, which makes the reference. It and the live
        // frames are brought to one premultiplied format so that their channels can be compared
        // directly.
        const QImage straight =
            view.render(platform.clock().now(), 2).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        view.setEnvironment({appearance, false});
        platform.advance(1);
        // The first frames make the pictures: a background is kept once it shows the same twice.
        (void)view.render(platform.clock().now(), 2);
        // This repeat is what lets the background be kept. It has to come before the pool is
        // occupied, since making a picture may need the pool while showing a kept one must not.
        std::vector<QImage> frames{view.render(platform.clock().now(), 2)};
        {
            // The pool is occupied for this block alone. The assertion makes sure that it really
            // is; with idle threads the frames would pass whether or not they needed them.
            testing::BusyPool busy(*QThreadPool::globalInstance());
            ASSERT_TRUE(busy.busy());
            for (int k = 0; k < 4; ++k) {
                // Time moves between the frames, so each one has to turn the ring anew and cannot
                // simply repeat the one before it.
                platform.advance(0.1);
                frames.push_back(view.render(platform.clock().now(), 2));
            }
            EXPECT_TRUE(busy.release()) << "a frame waited for the busy pool";
        }
        // The ring turns between frames.
        EXPECT_NE(frames[0], frames[1]);
        // Around the capsule, its shadow as drawn straight.
        const QRectF badge = view.badgeRect(platform.clock().now());
        // The badge is measured in points and the images have two pixels to a point, hence the
        // factor of 2.
        const QPointF centre = badge.center() * 2;
        // One point beyond the rim, so that its smoothed edge is left out: for a badge 26 high
        // this is (13 + 1) * 2 = 28 pixels from the centre.
        const double outside = (badge.height() / 2 + 1) * 2;
        int largest = 0;
        for (const QImage& frame : frames) {
            const QImage live = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < live.height(); ++y)
                for (int x = 0; x < live.width(); ++x) {
                    // Measured from the middle of the pixel. Inside this radius the ring and the
                    // mark move, so they cannot match the still reference and are passed over.
                    if (std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) < outside)
                        continue;
                    const QRgb p = live.pixel(x, y), q = straight.pixel(x, y);
                    largest = std::max({largest, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                                        std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
                }
        }
        // Two steps of 255 leave room for rounding where kept translucent pictures are put
        // together; a missing or doubled shadow would differ by more.
        EXPECT_LE(largest, 2);
    }
}

// A ready badge whose card is open strokes its outline, its sheen and its ring from kept pictures
// while its layers cross-fade: once settled, after each change of its look or place, its frames
// look as the badge drawn straight. A picture kept past a change would show the stroke in the
// colour or at the place from before it, also after a move within the pixels it covered.
TEST(IndicatorViewMotion, AReadyBadgesKeptStrokesLookAsDrawnStraightAfterEachChange) {
    OverlayPlatform platform;
    IndicatorModel model;
    // At two pixels to a point 10.25 falls on pixel 20.5 and the later 10.4 on 20.8. Both lie
    // within the same pixel, so a kept picture that was looked up by whole pixels would be reused
    // at the wrong place.
    model.setBadgeOffset(QPointF(10.25, 10));
    IndicatorRootView view(model, platform.clock());
    view.resize(46, 48);
    view.setEnvironment({Appearance::light, false});
    model.setState(IndicatorState::watching());
    // The watching badge settles and is drawn once, so that the change to ready has something to
    // fade from.
    platform.advance(1);
    (void)view.render(platform.clock().now(), 2);
    model.setIsCardPresented(true);
    model.setState(IndicatorState::ready(3));
    // The cross-fade's frames make the pictures.
    for (int frame = 0; frame < 20; ++frame) {
        // Twenty steps of a sixtieth make a third of a second of the fade.
        platform.advance(1.0 / 60);
        (void)view.render(platform.clock().now(), 2);
    }
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    // The changes add up on one view: both moves are made in the dark look that the second entry
    // sets, and the last move starts from the place the one before it left.
    const Change changes[] = {
        {"settled", [] {}},
        {"dark",
         [&] {
             view.setEnvironment({Appearance::dark, false});
         }},
        {"moved by less than a pixel", [&] { model.setBadgeOffset(QPointF(10.4, 10)); }},
        {"moved", [&] { model.setBadgeOffset(QPointF(13, 9)); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        // Two seconds let the springs and fades come to rest, since a snapshot can only be matched
        // by a badge that stands still.
        platform.advance(2);
        // A background is kept once it shows the same twice.
        (void)view.render(platform.clock().now(), 2);
        const QImage live = view.render(platform.clock().now(), 2);
        // The same view is drawn once more at the same instant with nothing but the snapshot value
        // turned on. It is turned off again afterwards, because the next change has to meet a live
        // view that still holds its kept pictures.
        const EnvironmentValues on = view.environment();
        view.setEnvironment({on.appearance, true});
        const QImage straight = view.render(platform.clock().now(), 2);
        view.setEnvironment({on.appearance, false});
        EXPECT_LE(testing::largestChannelDifference(live, straight), 2);
    }
}

TEST(IndicatorMarks, SnapshotAndReduceMotionPoses) {
    OverlayPlatform platform;
    const auto now = platform.clock().now();
    WorkingRing ring;
    ring.appear(now);
    // The pair holds reduced motion first and the snapshot second. In a snapshot the ring has a
    // fixed angle, so pictures come out the same whenever they are taken.
    EXPECT_EQ(ring.rotation(now, {false, true}), 200);
    // Half a turn after 0.475 s, so a full one takes 0.95 s.
    EXPECT_NEAR(ring.rotation(now + seconds(0.475), {}), 180, 0.5);
    BreathingGlow glow;
    glow.appear(now);
    EXPECT_EQ(glow.resting(now, {false, true}), 0);   // swollen in a snapshot
    EXPECT_EQ(glow.resting(now, {true, false}), 1);   // at rest under reduce motion
    EXPECT_EQ(glow.resting(now + seconds(7), {}), 1); // five legs end at rest
    AppliedBurst burst;
    // The burst is for five words saved and starts 0.22 s late: at 0.2 s nothing has opened yet,
    // while at 0.6 s it has been running for 0.38 s.
    burst.appear(now, 5, 0.22);
    EXPECT_EQ(AppliedBurst::tagText(5), QString::fromUtf8("−5 words"));
    EXPECT_EQ(AppliedBurst::tagText(0), "Applied");
    EXPECT_EQ(AppliedBurst::tagText(1), QString::fromUtf8("−1 word"));
    EXPECT_EQ(burst.pose(now + seconds(0.2), {}).expanded, 0); // waits for the card to fold
    EXPECT_GT(burst.pose(now + seconds(0.6), {}).expanded, 0.3);
    const auto snapshot = burst.pose(now, {false, true});
    // Negative offsets lie above the badge. The tag rests 32 points up in a snapshot and, further
    // down, 30 under reduced motion, where it takes its place without rising.
    EXPECT_EQ(snapshot.tagOffset, -32);
    EXPECT_EQ(snapshot.tagOpacity, 1);
    EXPECT_EQ(burst.pose(now + seconds(0.6), {true, false}).tagOffset, -30);
    EXPECT_EQ(burst.pose(now + seconds(2), {}).tagOpacity, 0); // faded out
}

TEST(OverlayStyleShared, MetricsOfThePieces) {
    OverlayPlatform platform;
    // The mask is two caps with one point between them that can stretch: 2 * 16 + 1 = 33. Without
    // a radius just that point is left.
    EXPECT_EQ(VisualEffectBackground::maskSide(10), 33);
    EXPECT_EQ(VisualEffectBackground::capInset(10), 16);
    EXPECT_EQ(VisualEffectBackground::maskSide(0), 1);
    EXPECT_EQ(Shimmer::bandWidth(100), 80);
    EXPECT_EQ(Shimmer::bandWidth(400), 180);
    // The band starts a full width before the left edge and runs past the right one. For 400
    // points it goes from −180 to 580 and is at 760 * 0.5 − 180 = 200 halfway.
    EXPECT_EQ(Shimmer::bandOffset(400, 0.5), (2 * 180 + 400) * 0.5 - 180);
    EXPECT_EQ(Shimmer::travel(3, false, true), 0.42);
    EXPECT_EQ(Shimmer::travel(3, true, false), 0.5);
    EXPECT_EQ(TextMetrics::width("", 12, QFont::DemiBold), 0);
    EXPECT_GT(TextMetrics::width("Polish", 12, QFont::DemiBold), 20);
    MarkGlyph mark;
    const auto now = platform.clock().now();
    mark.setPulsing(true, now, false);
    // The mark has dimmed to 0.4 after 0.8 s. When the pulse is stopped at that instant, the mark
    // is back at full strength 0.2 s later.
    EXPECT_NEAR(mark.opacity(now + seconds(0.8)), 0.4, 1e-6);
    mark.setPulsing(false, now + seconds(0.8), false);
    EXPECT_NEAR(mark.opacity(now + seconds(1.0)), 1, 1e-6);
    MarkGlyph still;
    // With the last argument true the mark does not pulse, so it is still at full strength at the
    // time when the other one was at 0.4.
    still.setPulsing(true, now, true);
    EXPECT_EQ(still.opacity(now + seconds(0.8)), 1);
}

// MARK: Card

TEST(CardViewBehaviour, TitlesSizeReportsAndButtons) {
    OverlayPlatform platform;
    CardModel model;
    int sizeChanges = 0, accepted = 0, dismissed = 0, closed = 0;
    model.onSizeChange = [&] { ++sizeChanges; };
    model.acceptSuggestion = [&] { ++accepted; };
    model.dismissSuggestion = [&] { ++dismissed; };
    model.closeCard = [&] { ++closed; };
    CardRootView view(model, platform.clock());
    // The card is 400 points wide and has 26 free on either side, which makes 452.
    view.resize(452, 500);
    // Without content there is no card: its size is empty, and resizing the view reports nothing.
    EXPECT_TRUE(view.cardSize().isEmpty());
    EXPECT_EQ(sizeChanges, 0);

    TextContext prompt;
    prompt.bundleIdentifier = PromptApps::all().first().bundleIdentifier;
    prompt.text = "Write a haiku";
    // The kind of writing, not the words, decides whether the title speaks of a prompt or of a
    // text.
    model.setContent(CardContent::analyzing({"Write a haiku", WritingKind::prompt, {}}));
    EXPECT_EQ(view.title(), QString::fromUtf8("Reading your prompt…"));
    EXPECT_EQ(sizeChanges, 1);
    model.setContent(CardContent::analyzing({"Hello there", WritingKind::message, {}}));
    EXPECT_EQ(view.title(), QString::fromUtf8("Reading your text…"));
    // The callback follows the size and not the content, so a new text of the same height leaves
    // the count at 1.
    EXPECT_EQ(sizeChanges, 1); // same size

    // The rectangle is read anew for each click, as parts move when the content changes. Press and
    // release both land on its centre, which makes a full click.
    auto click = [&](CardRootView::Element element) {
        const QPointF at = view.elementRect(element).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &press);
        QCoreApplication::sendEvent(&view, &release);
    };
    // Before the content is ready the switch and Accept ignore clicks; Dismiss and close work.
    click(CardRootView::Element::clean);
    click(CardRootView::Element::accept);
    click(CardRootView::Element::dismiss);
    click(CardRootView::Element::close);
    EXPECT_EQ(model.diffStyle(), DiffText::Style::inlined);
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(closed, 1);

    Suggestion s;
    s.context.text = "We will delve into it";
    s.original = s.context.text;
    s.revised = "We will look into it";
    model.setContent(CardContent::ready(ReadySuggestion(s)));
    EXPECT_EQ(view.title(), "Suggested rewrite");
    // Taken with the inline text showing and no rationale, to be compared with the same suggestion
    // once it has one.
    const double withoutRationale = view.cardSize().height();
    click(CardRootView::Element::clean);
    EXPECT_EQ(model.diffStyle(), DiffText::Style::revisedOnly);
    click(CardRootView::Element::clean); // the selected segment changes nothing
    EXPECT_EQ(model.diffStyle(), DiffText::Style::revisedOnly);
    click(CardRootView::Element::accept);
    EXPECT_EQ(accepted, 1);
    // While a rewrite is being applied Accept is dead, so a second click cannot accept it twice
    // and the count stays at 1.
    model.setIsApplying(true);
    EXPECT_EQ(view.title(), QString::fromUtf8("Applying the rewrite…"));
    click(CardRootView::Element::accept);
    EXPECT_EQ(accepted, 1);
    click(CardRootView::Element::changes); // the switch still works while applying
    EXPECT_EQ(model.diffStyle(), DiffText::Style::inlined);

    s.rationale = "Plainer.";
    model.setIsApplying(false);
    // The switch was put back to Changes above, so both heights are of the inline text and the
    // growth comes from the rationale alone.
    model.setContent(CardContent::ready(ReadySuggestion(s)));
    EXPECT_GT(view.cardSize().height(), withoutRationale);
    // Placement: the card hugs the top of its panel below the text, the bottom above it.
    EXPECT_EQ(view.cardRect(platform.clock().now() + seconds(1)).top(), 16);
    // Above the text the card keeps 34 points to the panel's foot, so in a panel 500 high it ends
    // at 466. Moving there takes time, hence the second that passes before the check.
    model.setPlacement(CardPlacement::above);
    platform.advance(1);
    EXPECT_EQ(view.cardRect(platform.clock().now()).bottom(), 500 - 34);
}

TEST(CardViewBehaviour, TextWellCapsScrollsAndFollowsStreaming) {
    OverlayPlatform platform;
    CardModel model;
    CardRootView view(model, platform.clock());
    view.resize(452, 600);
    const OriginalText original{"Draft", WritingKind::message, {}};
    model.setContent(CardContent::streaming(original, "Short"));
    // The view's layout puts the height of the text well into the model, where it can be read
    // right after the content is set.
    const double shortWell = model.bodyHeight;
    EXPECT_LT(shortWell, 60);
    QString partial = "Word";
    // Some two hundred words wrap to far more than the default cap of 340 points, so what is
    // measured next is the cap and not the text.
    for (int k = 0; k < 200; ++k)
        partial += " word";
    model.setContent(CardContent::streaming(original, partial));
    EXPECT_EQ(model.bodyHeight, 340);
    // A lower cap takes hold at once, with neither new content nor time passing.
    model.setBodyMaxHeight(200);
    EXPECT_EQ(model.bodyHeight, 200);
}

TEST(CardViewBehaviour, HeightMovesOnlyWithTheContentKind) {
    OverlayPlatform platform;
    CardModel model;
    CardRootView view(model, platform.clock());
    view.resize(452, 700);
    Suggestion s;
    // The original is much longer than the rewrite. Inline, the struck words stay in the text,
    // which makes that form clearly taller than the clean one, as the last part of the test needs.
    s.original =
        "We will delve into the matter at hand and we will circle back to you in due course with the "
        "results of our extensive and thorough and very long investigation of it all.";
    s.context.text = s.original;
    s.revised = "We will look into it.";
    model.setContent(CardContent::analyzing({"Hi", WritingKind::message, {}}));
    platform.advance(1);
    // This is the height drawn at the present instant, which may still be easing; cardSize gives
    // the height it is heading for as soon as the content changes.
    auto drawnHeight = [&] { return view.cardRect(platform.clock().now()).height(); };

    // A new kind: the height eases over 0.28 s.
    model.setContent(CardContent::ready(ReadySuggestion(s)));
    const double ready = view.cardSize().height();
    // A tenth of a second is inside the 0.28 s of easing, and the 0.2 s added below make 0.3, just
    // past its end.
    platform.advance(0.1);
    EXPECT_NE(drawnHeight(), ready);
    platform.advance(0.2);
    EXPECT_EQ(drawnHeight(), ready);

    // The clean text is shorter: the same kind, so the card takes its height at once.
    model.setDiffStyle(DiffText::Style::revisedOnly);
    // Had the height not changed, the check after this one would hold without showing that the
    // card jumps.
    ASSERT_LT(view.cardSize().height(), ready);
    EXPECT_EQ(drawnHeight(), view.cardSize().height());
}

// A turn of the wheel over the card's text.
void scrollBody(CardRootView& view) {
    const QPointF at = view.elementRect(CardRootView::Element::body).center();
    // One notch of a wheel is 120 in Qt's angle units. The negative sign moves on to later text.
    QWheelEvent wheel(at, at, {0, -60}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &wheel);
}

// The card keeps its text in layers between frames. After each change the card must draw what a
// new card in the same state draws, never a layer of what it showed before.
TEST(CardViewLayers, RebuiltWhenTextSizeThemeScaleOrScrollChange) {
    OverlayPlatform platform;
    Suggestion first;
    // Eighty sentences overflow the text well; without that, the scroll and the shorter well would
    // change nothing. Trimming drops the space that the repetition leaves at the end.
    first.original = QStringLiteral("We will delve into the matter at hand. ").repeated(80).trimmed();
    first.context.text = first.original;
    first.revised = QStringLiteral("We will look into it. ").repeated(80).trimmed();
    Suggestion second = first;
    second.revised = QStringLiteral("We shall look at it soon. ").repeated(80).trimmed();
    struct Case {
        const char* name;
        std::function<void(CardModel&, CardRootView&)> change;
        // The scale of the picture taken after the change. One case sets it to 1, so layers made
        // at 2 must not be used for it.
        double scale = 2;
    };
    const std::vector<Case> cases = {
        {"new text",
         [&](CardModel& m, CardRootView&) { m.setContent(CardContent::ready(ReadySuggestion(second))); }},
        {"clean text", [](CardModel& m, CardRootView&) { m.setDiffStyle(DiffText::Style::revisedOnly); }},
        {"dark theme",
         [](CardModel&, CardRootView& v) {
             v.setEnvironment({Appearance::dark, false});
         }},
        {"shorter well", [](CardModel& m, CardRootView&) { m.setBodyMaxHeight(180); }},
        {"applying", [](CardModel& m, CardRootView&) { m.setIsApplying(true); }},
        {"placed above", [](CardModel& m, CardRootView&) { m.setPlacement(CardPlacement::above); }},
        {"taller panel", [](CardModel&, CardRootView& v) { v.resize(452, 640); }},
        {"device pixel ratio", [](CardModel&, CardRootView&) {}, 1},
        {"scrolled", [](CardModel&, CardRootView& v) { scrollBody(v); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own model and card, so no change carries over to the next; the clock
        // is shared and just moves on.
        CardModel model;
        model.setContent(CardContent::ready(ReadySuggestion(first)));
        CardRootView view(model, platform.clock());
        view.resize(452, 600);
        platform.advance(2);
        (void)view.render(platform.clock().now(), 2); // the layers of what shows first
        // The change meets a card that has been drawn already and so holds layers that could be
        // out of date.
        c.change(model, view);
        platform.advance(2);
        const QImage changed = view.render(platform.clock().now(), c.scale);

        // The second card takes its state from the changed one. A case that alters something not
        // copied here would fail even if the card drew correctly, so such a setting has to be
        // added to this list.
        CardModel sameModel;
        sameModel.setContent(model.content());
        sameModel.setDiffStyle(model.diffStyle());
        sameModel.setBodyMaxHeight(model.bodyMaxHeight());
        sameModel.setIsApplying(model.isApplying());
        sameModel.setPlacement(model.placement());
        CardRootView same(sameModel, platform.clock());
        same.setEnvironment(view.environment());
        same.resize(view.size());
        // How far the text is scrolled is not part of the model, so the turn of the wheel has to
        // be repeated on the new card.
        if (std::string(c.name) == "scrolled")
            c.change(sameModel, same);
        // The new card gets the same two seconds as the changed one did, so that motion which
        // lasts, such as the pulse while applying, has run equally long in both pictures.
        platform.advance(2);
        EXPECT_TRUE(changed == same.render(platform.clock().now(), c.scale));
    }
}

// Frames come from Qt's animation clock; this one advances only when the test ticks it, so the test
// sees every frame a card asks for.
class ManualAnimationDriver : public QAnimationDriver {
public:
    // Takes the place of Qt's own driver for as long as the object lives. Tests make it before the
    // view, so that the view's animations start under it.
    ManualAnimationDriver() { install(); }
    ~ManualAnimationDriver() override { uninstall(); }
    // Qt's animations read their time here, in milliseconds. It is separate from the scripted
    // clock, so a tick can ask for a frame while the view's own time stands still.
    qint64 elapsed() const override { return elapsed_; }
    // The order matters: the animations run first and ask for repaints, then the posted requests
    // are delivered, then the remaining events are handled. When it returns, the frame has been
    // painted. The step of 16 ms is about one frame at 60 a second.
    void tick() {
        elapsed_ += 16;
        advance();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

private:
    qint64 elapsed_ = 0;
};

// A rewrite long enough for the card's text to scroll.
Suggestion longRewrite() {
    Suggestion s;
    s.original = QStringLiteral("We will delve into the matter at hand. ").repeated(80).trimmed();
    s.context.text = s.original;
    s.revised = QStringLiteral("We will look into it. ").repeated(80).trimmed();
    return s;
}

// An open card draws frames while something on it moves, and none once it stands still: after
// appearing, after the switch between Changes and Clean, after accepting ends, after a scroll.
TEST(CardViewMotion, AnOpenCardThatStandsStillDrawsNoFrames) {
    OverlayPlatform platform;
    // Must be in place before the card is shown, or Qt's timer would add frames that the test did
    // not ask for.
    ManualAnimationDriver driver;
    const Suggestion s = longRewrite();
    CardModel model;
    CardRootView view(model, platform.clock());
    int frames = 0;
    // Watches the paint events on their way to the view. It returns false, so the view still
    // handles them and paints as usual.
    struct PaintCounter : QObject {
        int& frames;
        explicit PaintCounter(int& f) : frames(f) {}
        bool eventFilter(QObject*, QEvent* event) override {
            frames += event->type() == QEvent::Paint;
            return false;
        }
    } counter(frames);
    view.installEventFilter(&counter);
    view.resize(452, 600);
    // Qt sends paint events to visible widgets, so a hidden card would count no frames whatever it
    // did.
    view.show();
    // The entries run in order on the same card: accepting ends only after it has begun, and the
    // scroll comes last, over the clean text.
    const std::vector<std::pair<const char*, std::function<void()>>> motions = {
        {"appearing", [&] { model.setContent(CardContent::ready(ReadySuggestion(s))); }},
        {"Changes to Clean", [&] { model.setDiffStyle(DiffText::Style::revisedOnly); }},
        {"accepting", [&] { model.setIsApplying(true); }},
        {"accepting ends", [&] { model.setIsApplying(false); }},
        {"scroll", [&] { scrollBody(view); }},
    };
    for (const auto& [name, start] : motions) {
        SCOPED_TRACE(name);
        start();
        // The count starts a little way into the motion, then three ticks with time passing have
        // to bring at least three paints.
        platform.advance(0.05);
        frames = 0;
        for (int k = 0; k < 3; ++k) {
            platform.advance(1.0 / 60);
            driver.tick();
        }
        EXPECT_GE(frames, 3); // it moves: a frame a tick
        // Time alone does not end this motion, so the check for stillness would fail here; the
        // next entry ends it.
        if (std::string(name) == "accepting")
            continue; // pulses until accepting ends
        platform.advance(2);
        driver.tick(); // the frame that finds all still
        frames = 0;
        // Only the driver ticks here. A card with an animation left running would go on asking for
        // frames, even though nothing new could be seen.
        for (int k = 0; k < 5; ++k)
            driver.tick();
        EXPECT_EQ(frames, 0);
    }
}

// A shown card's frames repaint only what its animations and the change that started them touch,
// over what the window shows; after each frame the window must look as the whole card drawn anew
// at that instant. A change of the height or of the content repaints it whole.
TEST(CardViewMotion, FramesRepaintWhatMovesAndTheWindowLooksAsTheWholeCardRepainted) {
    OverlayPlatform platform;
    ManualAnimationDriver driver;
    Suggestion s = longRewrite();
    s.rationale = QStringLiteral("Shorter and plainer.");
    const OriginalText original{s.original, WritingKind::message, {}};
    // A short text fits its well, unlike the long one, so going from one to the other changes the
    // card's height.
    Suggestion brief = s;
    brief.original = brief.context.text = QStringLiteral("We will delve into the matter at hand.");
    brief.revised = QStringLiteral("We will look into it.");
    CardModel model;
    // On a desktop's colour, as a compositor shows it.
    QWidget desktop;
    desktop.setAutoFillBackground(true);
    desktop.setPalette(QPalette(QColor(0x3A, 0x6E, 0xA5)));
    desktop.resize(452, 600);
    // The desktop widget is the parent and deletes the card. It is declared after the model and so
    // destroyed before it, which means that the card does not outlive the model it refers to.
    auto* card = new CardRootView(model, platform.clock(), &desktop);
    CardRootView& view = *card;
    // The window's own repaints, not those of the grabs that read what it should show.
    struct RepaintCounter : QObject {
        int whole = 0, partial = 0;
        bool counting = true;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (counting && event->type() == QEvent::Paint) {
                // A repaint is whole when its region leaves nothing of the widget over; a gap of
                // one pixel already makes it a partial one.
                const QRegion all(static_cast<QWidget*>(watched)->rect());
                (all - static_cast<QPaintEvent*>(event)->region()).isEmpty() ? ++whole : ++partial;
            }
            return false;
        }
    } counter;
    view.installEventFilter(&counter);
    view.resize(desktop.size());
    desktop.show();
    platform.advance(5); // long after any scroll
    // Events go straight to the view at the middle of the given part, so where the real pointer is
    // does not matter.
    auto pointer = [&](QEvent::Type type, CardRootView::Element element) {
        const QPointF at = view.elementRect(element).center();
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, view.mapToGlobal(at), button,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    };
    // One card goes through these in order, each starting from what the last one left: the pointer
    // reaches Dismiss before pressing it, and the height moves because a rewrite follows the
    // streamed text.
    const std::vector<std::pair<const char*, std::function<void()>>> motions = {
        {"appearing", [&] { model.setContent(CardContent::ready(ReadySuggestion(s))); }},
        {"Changes to Clean", [&] { model.setDiffStyle(DiffText::Style::revisedOnly); }},
        {"accepting", [&] { model.setIsApplying(true); }},
        {"Clean to Changes while accepting", [&] { model.setDiffStyle(DiffText::Style::inlined); }},
        {"accepting ends", [&] { model.setIsApplying(false); }},
        {"the pointer onto Accept", [&] { pointer(QEvent::MouseMove, CardRootView::Element::accept); }},
        {"the pointer onto Dismiss", [&] { pointer(QEvent::MouseMove, CardRootView::Element::dismiss); }},
        {"Dismiss pressed", [&] { pointer(QEvent::MouseButtonPress, CardRootView::Element::dismiss); }},
        {"Dismiss released", [&] { pointer(QEvent::MouseButtonRelease, CardRootView::Element::dismiss); }},
        {"the pointer leaves",
         [&] {
             QEvent leave(QEvent::Leave);
             QCoreApplication::sendEvent(&view, &leave);
         }},
        {"streaming", [&] { model.setContent(CardContent::streaming(original, s.revised.left(60))); }},
        {"the height moves to the rewrite",
         [&] { model.setContent(CardContent::ready(ReadySuggestion(s))); }},
        {"scroll", [&] { scrollBody(view); }},
        {"a brief rewrite", [&] { model.setContent(CardContent::ready(ReadySuggestion(brief))); }},
        {"accepting the brief rewrite",
         [&] {
             // The size must not change here, or the card would be repainted whole and the case
             // would say nothing about partial repaints. A failed assertion leaves only this
             // function, not the test.
             const QSizeF size = view.cardSize();
             model.setIsApplying(true);
             ASSERT_EQ(view.cardSize(), size); // only the title, the mark and Accept change
         }},
    };
    for (const auto& [name, start] : motions) {
        SCOPED_TRACE(name);
        start();
        // Frame 0 is the change's own repaint, in its turn of the event loop.
        for (int frame = 0; frame <= 24; ++frame) {
            // Frame 0 is taken at the instant of the change. The 24 that follow cover 0.4 s, which
            // is longer than the 0.28 s of a height change.
            if (frame > 0)
                platform.advance(1.0 / 60);
            driver.tick();
            // Grabbing is left to every fourth frame. The frames between are painted all the same,
            // so a part that one of them failed to repaint still shows up at the next comparison.
            if (frame % 4 != 0)
                continue;
            // This reads what the repaints have left in the window, one on top of the other; the
            // grab further down has the widgets paint themselves afresh. Both drop their alpha, as
            // a screen does.
            const QImage shown =
                desktop.screen()->grabWindow(desktop.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            // The grab below sends paint events of its own, which would otherwise be counted as
            // whole repaints of the window.
            counter.counting = false;
            const QImage drawn = desktop.grab().toImage().convertToFormat(QImage::Format_RGB32);
            counter.counting = true;
            ASSERT_EQ(shown.size(), drawn.size());
            // The screen's picture and the fresh one may differ by a few steps of rounding; a part
            // left over from an earlier frame would differ by far more.
            EXPECT_LE(testing::largestChannelDifference(shown, drawn), 3) << "frame " << frame;
        }
    }
    // The switch, accepting and the pulse repaint parts: most frames of the card's 190.
    EXPECT_GT(counter.partial, 100);
    // Whole repaints have to occur as well, or the changes of height and content would not have
    // been put to the test.
    EXPECT_GT(counter.whole, 10);
}

TEST(CardBodyText, StreamingCaretIsHeavyAfterOneSpace) {
    testing::ensureGuiApp();
    struct Row {
        QString partial;
        QString shown;
    };
    // The caret is a character at the end of the text and not something painted beside it, so it
    // wraps with the words.
    const QString caret(QChar(0x258F));
    // An empty text gets no space before the caret. Following up has 12 characters, so its space
    // is at 12 and the caret at 13, the last of 14.
    for (const Row& row : {Row{"", caret}, Row{"Following up", "Following up " + caret}}) {
        const CardBody::Styled styled = CardBody::streaming(row.partial, Appearance::light);
        EXPECT_EQ(styled.text, row.shown);
        // One format only, on the caret alone: the words before it keep the plain weight.
        ASSERT_EQ(styled.formats.size(), 1);
        EXPECT_EQ(styled.formats[0].start, row.shown.size() - 1);
        EXPECT_EQ(styled.formats[0].length, 1);
        EXPECT_EQ(styled.formats[0].format.fontWeight(), QFont::ExtraBold);
    }
}

// A block laid out only as far as it is first shown draws those lines as the whole layout does,
// and measures the whole text once asked.
TEST(CardBodyText, ABlockLaidOutAsFarAsShownDrawsAndMeasuresAsTheWholeLayout) {
    testing::ensureGuiApp();
    // Long enough to run well past the 180 points asked for below, yet far from a million.
    const QString text = QStringLiteral("The team will review your draft before Friday. ").repeated(60);
    const QFont font = Drawing::font(13.5);
    // Without a last argument the block is laid out to its end at once.
    const TextBlock whole(text, {}, font, 328, 3);
    ASSERT_TRUE(whole.isComplete());
    auto drawn = [](const TextBlock& block) {
        // The picture shows the first 200 points of the block at two pixels to a point, so lines
        // further down have no part in the comparison.
        QImage image(QSize(340, 200) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        block.paint(painter, QPointF(6, 4), Qt::black, QRectF(0, 0, 340, 200));
        return image;
    };
    for (const double shown : {0.0, 60.0, 180.0, 1e6}) {
        SCOPED_TRACE(shown);
        const TextBlock lazy(text, {}, font, 328, 3, shown);
        // Only the largest value reaches past the end of the text; the others must leave some of
        // it for later.
        EXPECT_EQ(lazy.isComplete(), shown == 1e6);
        // Layout stops once it is past the height asked for, so it covers more than that: more
        // than 60 for 60. For the largest value there is no such text, and a height above zero has
        // to do.
        EXPECT_GT(lazy.laidOutSize().height(), shown == 1e6 ? 0 : shown);
        // With less than this, lines that belong in the picture may not be laid out yet, so those
        // blocks are compared only once they are complete.
        if (shown >= 180) {
            EXPECT_TRUE(drawn(lazy) == drawn(whole)) << "the lines shown come out as in the whole layout";
        }
        // Asks for 100 points more. The block cannot grow past the whole text, so the bound is
        // capped just below the full height; otherwise the block that is already complete would
        // fail.
        lazy.layOutTo(shown + 100);
        EXPECT_GT(lazy.laidOutSize().height(), std::min(shown + 100, whole.size().height() - 1));
        // Asking for the size lays out what is left. That is why completeness and the full drawing
        // are checked after this line and not before it.
        EXPECT_EQ(lazy.size(), whole.size());
        EXPECT_TRUE(lazy.isComplete());
        EXPECT_TRUE(drawn(lazy) == drawn(whole));
    }
}

// The card lays out a long rewrite as far as its well shows; a scroll still reaches the last line.
TEST(CardViewBehaviour, ScrollingALongRewriteReachesItsEnd) {
    OverlayPlatform platform;
    const QString filler = QStringLiteral("The team will review your draft before Friday. ").repeated(70);
    // Both texts share the filler and end differently, so the inline view has its one change in
    // the last words.
    Suggestion changed;
    changed.original = filler + QStringLiteral("Thanks.");
    changed.context.text = changed.original;
    changed.revised = filler + QStringLiteral("Cheers.");
    // The counterpart has no change at all. Comparing the two shows whether the end came into
    // view, without knowing where on the card it is.
    Suggestion same = changed;
    same.revised = changed.original;
    auto frames = [&](const Suggestion& suggestion) {
        platform.advance(2); // long after any scroll, whose indicator would need the whole text
        CardModel model;
        model.setContent(CardContent::ready(ReadySuggestion(suggestion)));
        // Each call has a card of its own, so both start at the top and are turned equally far.
        CardRootView view(model, platform.clock());
        view.resize(452, 600);
        platform.advance(2);
        const QImage top = view.render(platform.clock().now(), 2);
        // More turns than the text needs; the scrolling stops at the end instead of running on
        // into empty space.
        for (int turn = 0; turn < 60; ++turn)
            scrollBody(view);
        platform.advance(2);
        // The two seconds before this let the scrolling and its indicator come to rest, so that
        // the pictures differ in their text or not at all.
        return std::pair{top, view.render(platform.clock().now(), 2)};
    };
    const auto [changedTop, changedEnd] = frames(changed);
    const auto [sameTop, sameEnd] = frames(same);
    EXPECT_TRUE(changedTop == sameTop) << "the texts differ only in their last line";
    EXPECT_FALSE(changedEnd == sameEnd) << "scrolled to the end, the change shows";
}

// What assistive technologies find in the card: its parts by name, their hints, states and text.
TEST(CardAccessibility, PartsNamesStatesAndActions) {
    OverlayPlatform platform;
    CardModel model;
    int accepted = 0, dismissed = 0, closed = 0;
    model.acceptSuggestion = [&] { ++accepted; };
    model.dismissSuggestion = [&] { ++dismissed; };
    model.closeCard = [&] { ++closed; };
    CardRootView view(model, platform.clock());
    view.resize(452, 600);
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->childCount(), 0); // no content, no parts
    // Parts are looked up by name at each use, since they come and go with the content. A name
    // that is not there gives null, so callers assert before they use the result.
    auto part = [&](const QString& name) -> QAccessibleInterface* {
        for (int k = 0; k < card->childCount(); ++k)
            if (card->child(k)->text(QAccessible::Name) == name)
                return card->child(k);
        return nullptr;
    };

    Suggestion s;
    s.original = "We will delve into it";
    s.context.text = s.original;
    s.revised = "We will look into it";
    s.rationale = "Plainer.";
    struct Row {
        const char* what;
        std::function<void()> set;
        const char* body;
        const char* accept;
        const char* acceptHint;
        bool acceptEnabled;
        bool switchEnabled;
    };
    const char* hint = "Replaces your text with the rewrite. Control-Alt-Return";
    // The rows run in order on one card: applying builds on the ready content of the row before
    // it, and the checks after the loop rely on the card still being in that last state.
    const std::vector<Row> rows = {
        {"analyzing",
         [&] {
             model.setContent(CardContent::analyzing({s.original, WritingKind::message, {}}));
         },
         "Reading: We will delve into it", "Accept suggestion", hint, false, false},
        {"streaming",
         [&] {
             model.setContent(CardContent::streaming({s.original, WritingKind::message, {}}, "We will"));
         },
         "Rewriting: We will", "Accept suggestion", hint, false, false},
        {"ready", [&] { model.setContent(CardContent::ready(ReadySuggestion(s))); }, "Suggested text",
         "Accept suggestion", hint, true, true},
        {"applying", [&] { model.setIsApplying(true); }, "Suggested text", "Applying the rewrite", "", false,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.set();
        EXPECT_EQ(card->text(QAccessible::Name), "Corvelle suggestion");
        EXPECT_EQ(card->role(), QAccessible::Grouping);
        QAccessibleInterface* close = part("Close suggestion");
        ASSERT_TRUE(close);
        EXPECT_EQ(close->role(), QAccessible::Button);
        EXPECT_EQ(close->text(QAccessible::Description), "Close");
        QAccessibleInterface* dismiss = part("Dismiss suggestion");
        ASSERT_TRUE(dismiss);
        EXPECT_EQ(dismiss->text(QAccessible::Description), "Escape");
        EXPECT_FALSE(dismiss->state().disabled);
        QAccessibleInterface* accept = part(QString::fromUtf8(row.accept));
        ASSERT_TRUE(accept);
        // While applying, the button's name says what is going on and its hint is empty, as there
        // is nothing to press.
        EXPECT_EQ(accept->text(QAccessible::Description), QString::fromUtf8(row.acceptHint));
        EXPECT_EQ(accept->state().disabled, !row.acceptEnabled);
        for (const char* segment : {"Show changes", "Show clean text"}) {
            ASSERT_TRUE(part(segment)) << segment;
            EXPECT_EQ(part(segment)->state().disabled, !row.switchEnabled) << segment;
        }
        QAccessibleInterface* body = part(QString::fromUtf8(row.body));
        ASSERT_TRUE(body);
        EXPECT_EQ(body->role(), QAccessible::StaticText);
        // A ready rewrite is read as the body's text.
        QAccessibleTextInterface* text = body->textInterface();
        const bool ready = std::string(row.body) == "Suggested text";
        // Until the rewrite is ready the body is told by its name alone. Both directions are
        // checked, and the block below may then use the pointer.
        ASSERT_EQ(text != nullptr, ready);
        if (ready) {
            // The card shows inline changes here, yet the text read out is the rewrite alone,
            // without the words struck from it.
            EXPECT_EQ(text->text(0, text->characterCount()), s.revised);
        }
        // Every part lies on the card, in screen coordinates.
        EXPECT_TRUE(QRect(view.mapToGlobal(QPoint(0, 0)), view.size()).contains(accept->rect()));
    }
    EXPECT_TRUE(part("Plainer."));
    EXPECT_TRUE(part("Suggested rewrite") == nullptr); // applying: the title says so
    EXPECT_TRUE(part(QString::fromUtf8("Applying the rewrite…")));

    // Actions: pressing a part does what clicking it does; a disabled part does nothing.
    part("Applying the rewrite")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(accepted, 0);
    // Accept becomes available again and takes back its earlier name, under which the next line
    // finds it.
    model.setIsApplying(false);
    part("Accept suggestion")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    part("Dismiss suggestion")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    part("Close suggestion")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Each callback has run once, which also shows that the press made while applying was not kept
    // for later.
    EXPECT_EQ(std::tuple(accepted, dismissed, closed), std::tuple(1, 1, 1));
    // The two segments work as a pair: one of them is checked, and pressing the other moves the
    // mark over.
    EXPECT_TRUE(part("Show changes")->state().checked);
    part("Show clean text")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model.diffStyle(), DiffText::Style::revisedOnly);
    EXPECT_TRUE(part("Show clean text")->state().checked);
    EXPECT_FALSE(part("Show changes")->state().checked);

    // The close button's tooltip.
    const QPoint over = view.elementRect(CardRootView::Element::close).center().toPoint();
    QHelpEvent help(QEvent::ToolTip, over, view.mapToGlobal(over));
    // The request is answered within the call, so the tooltip's text can be read on the next line.
    QCoreApplication::sendEvent(&view, &help);
    EXPECT_EQ(QToolTip::text(), "Close");
    // Qt keeps one tooltip for the whole application, so it is taken down before other tests run.
    QToolTip::hideText();
}

// MARK: Agent review

AgentReview review(const QDateTime& deadline, QString rationale = "Tighter.") {
    AgentReview r;
    // Each call makes a new id, so two reviews with the same texts are still distinct in a queue.
    // A test that compares ids has to keep the review it made.
    r.id = QUuid::createUuid();
    r.agent = AgentTool::claudeCode;
    r.connectorName = "Slack";
    r.original = "Hey all, I just wanted to let you know that the deploy is basically done now.";
    r.polished = "Heads up: the deploy is done.";
    r.rationale = std::move(rationale);
    r.deadline = deadline;
    return r;
}

TEST(AgentReviewTexts, TitleMoreAndCountdown) {
    testing::ensureGuiApp();
    // A fixed instant keeps the countdown apart from the real time.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    EXPECT_EQ(AgentReviewPresentation::title(review(now)), "Claude Code wants to send to Slack");
    // The queue's count includes the review on show: 1 leaves nothing more to tell, and 3 means
    // that two are waiting.
    EXPECT_FALSE(AgentReviewPresentation::more(1));
    EXPECT_EQ(AgentReviewPresentation::more(3), "+2 more");
    struct Row {
        qint64 ms;
        const char* text;
    };
    // What is left is rounded up to whole seconds: 29.2 s reads 0:30 and 0.4 s still reads 0:01,
    // so zero is not shown while time remains. At zero and after it the text says that the message
    // is being sent.
    for (const Row& row : {Row{75'000, "Sends as written in 1:15"}, Row{29'200, "Sends as written in 0:30"},
                           Row{400, "Sends as written in 0:01"}, Row{0, "Sending as written…"},
                           Row{-3000, "Sending as written…"}})
        EXPECT_EQ(AgentReviewPresentation::countdown(now.addMSecs(row.ms), now), QString::fromUtf8(row.text));
}

TEST(AgentReviewCardView, SectionsCountdownAndChoices) {
    OverlayPlatform platform;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    AgentReviewModel model;
    // Stands in for the current time, so the countdown moves only when the test sets this anew.
    model.fixedNow = now;
    std::vector<std::pair<AgentReviewChoice, QUuid>> choices;
    model.choose = [&](AgentReviewChoice c, const QUuid& id) { choices.emplace_back(c, id); };
    AgentReviewRootView view(model, platform.clock());
    model.setReview(review(now.addSecs(11)));
    model.setQueueCount(1);
    view.resize(452, 500);
    // Eleven seconds are left and nothing is urgent yet. One second later, with ten left, the
    // countdown is; both answers are worked out when asked, with no event in between.
    EXPECT_FALSE(view.countdownUrgent());
    EXPECT_TRUE(view.elementRect(AgentReviewRootView::Element::more).isEmpty());
    model.setQueueCount(2);
    EXPECT_FALSE(view.elementRect(AgentReviewRootView::Element::more).isEmpty());
    model.fixedNow = now.addSecs(1);
    EXPECT_TRUE(view.countdownUrgent());
    EXPECT_TRUE(view.showsReadability());
    EXPECT_FALSE(view.isMessageScrollable());

    auto click = [&](AgentReviewRootView::Element element) {
        const QPointF at = view.elementRect(element).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &press);
        QCoreApplication::sendEvent(&view, &release);
    };
    // No store is attached, so the first choice does not take the review away and both buttons can
    // be tried on it.
    click(AgentReviewRootView::Element::sendOriginal);
    click(AgentReviewRootView::Element::sendPolished);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0].first, AgentReviewChoice::original);
    EXPECT_EQ(choices[1].first, AgentReviewChoice::polished);
    // A choice names the review it was made for, here the one on show.
    EXPECT_EQ(choices[1].second, model.review()->id);

    // Same length, same reading time, no rationale: no readability section.
    AgentReview same = review(now.addSecs(30), "");
    // Both texts have sixteen words, as the closing now gives way to Yes, so there is no saving to
    // show.
    same.polished = "Hey all, I just wanted to let you know that the deploy is basically done. Yes.";
    model.setReview(same);
    EXPECT_FALSE(view.showsReadability());
    // A rationale is enough to bring the section back, even with nothing saved.
    same.rationale = "Kept it.";
    model.setReview(same);
    EXPECT_TRUE(view.showsReadability());

    AgentReview longer = review(now.addSecs(30));
    // Sixty copies overflow the message, whose height then stops at 280 points.
    longer.polished = (longer.polished + " ").repeated(60);
    model.setReview(longer);
    EXPECT_TRUE(view.isMessageScrollable());
    EXPECT_EQ(view.elementRect(AgentReviewRootView::Element::message).height(), 280);
}

TEST(AgentReviewCardView, MessageNeverFadesAtItsFoot) {
    OverlayPlatform platform;
    AgentReviewModel model;
    model.fixedNow = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    AgentReview r = review(model.fixedNow->addSecs(30), "");
    // The same text on both sides and no rationale leave the message as the main thing on the
    // card, and forty sentences make it long enough to scroll.
    r.original = r.polished = (QStringLiteral("The deploy is done and every check passed. ")).repeated(40);
    model.setReview(r);
    AgentReviewRootView view(model, platform.clock());
    view.resize(452, 600);
    ASSERT_TRUE(view.isMessageScrollable());
    // At one pixel to a point the view's rectangles can be used as pixel positions without
    // scaling.
    const QImage image = view.render(platform.clock().now(), 1);
    const QRectF well = view.elementRect(AgentReviewRootView::Element::message);
    // Dark text points in a band of the well 22 points high.
    auto ink = [&](double bottom) {
        // Counts pixels that are both dark and nearly opaque. Text fading out turns lighter and
        // drops out of the count, which is how a fade would be noticed.
        int count = 0;
        for (int y = int(bottom - 22); y < int(bottom); ++y)
            for (int x = int(well.left() + 12); x < int(well.right() - 12); ++x)
                count += qGray(image.pixel(x, y)) < 140 && qAlpha(image.pixel(x, y)) > 200;
        return count;
    };
    // The first band is the last 22 points of the well. The second has the same height and lies 44
    // points further up, clear of where a fade at the foot would be.
    const int foot = ink(well.bottom()), above = ink(well.bottom() - 44);
    // Without enough ink above, the comparison of the two bands would mean nothing.
    ASSERT_GT(above, 100);
    // Faded, the foot keeps about 0.6 of the ink above it.
    EXPECT_GT(foot, above * 0.9) << "foot " << foot << " above " << above;
}

TEST(AgentReviewCardView, PartsForAssistiveTechnologies) {
    OverlayPlatform platform;
    AgentReviewModel model;
    model.fixedNow = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    std::vector<AgentReviewChoice> choices;
    model.choose = [&](AgentReviewChoice c, const QUuid&) { choices.push_back(c); };
    AgentReviewRootView view(model, platform.clock());
    model.setReview(review(model.fixedNow->addSecs(75)));
    model.setQueueCount(2);
    view.resize(452, 500);
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->text(QAccessible::Name), "Claude Code wants to send to Slack");
    // Collected once, after the review and the queue are set, so it holds the parts of this one
    // state.
    std::map<QString, QAccessibleInterface*> parts;
    for (int k = 0; k < card->childCount(); ++k)
        parts[card->child(k)->text(QAccessible::Name)] = card->child(k);
    // Indexing the map with a name it lacks would add a null entry and then crash on use, hence
    // the check of the count beforehand.
    ASSERT_TRUE(parts.count("Polished message"));
    // An end of −1 stands for the end of the text.
    EXPECT_EQ(parts["Polished message"]->textInterface()->text(0, -1), model.review()->polished);
    ASSERT_TRUE(parts.count("+1 more"));
    EXPECT_EQ(parts["+1 more"]->text(QAccessible::Description), "More messages are waiting for your choice.");
    EXPECT_TRUE(parts.count("Sends as written in 1:15"));
    EXPECT_TRUE(parts.count("Tighter."));
    ASSERT_TRUE(parts.count("Send original") && parts.count("Send polished"));
    parts["Send polished"]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    parts["Send original"]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(choices, (std::vector{AgentReviewChoice::polished, AgentReviewChoice::original}));
}

// MARK: Without a compositor

// A window cut to the view's drawn region shows each of those points as painted: every one must
// be opaque, edges included, or it shows black.
TEST(OverlayViewsUnblended, EveryDrawnPointIsOpaque) {
    OverlayPlatform platform;
    const auto now = platform.clock().now();
    struct Case {
        // Each maker fills in the one model it needs and returns a view of it; the last field is
        // how many seconds after the start the view is looked at.
        const char* what;
        std::function<std::unique_ptr<AnimatedRootView>(IndicatorModel&, CardModel&, AgentReviewModel&)> make;
        double after = 0;
    };
    Suggestion s;
    s.original = "We will delve into it";
    s.context.text = s.original;
    s.revised = "We will look into it";
    s.rationale = "Plainer.";
    // Builds a case for one state of the badge. The inner function copies the state, because it
    // runs long after this call has returned.
    auto badge = [&](const char* what, IndicatorState state, double after = 0) {
        return Case{what,
                    [state](IndicatorModel& m, CardModel&, AgentReviewModel&) {
                        m.setState(state);
                        m.setEpoch(1);
                        // Leaves room above the badge for the tag that the applied state shows
                        // there.
                        m.setBadgeOffset({38, 50});
                        // The clock comes from the installed platform, which is the scripted one
                        // for as long as the test's platform object lives.
                        auto view = std::make_unique<IndicatorRootView>(m, *Platform::current().monotonic);
                        view->resize(110, 90);
                        return std::unique_ptr<AnimatedRootView>(std::move(view));
                    },
                    after};
    };
    std::vector<Case> cases = {
        badge("badge, watching (dimmed at rest)", IndicatorState::watching()),
        badge("badge, ready", IndicatorState::ready(3)),
        badge("badge, applied with its words-saved tag", IndicatorState::applied(3), 0.7),
        {"card",
         [&](IndicatorModel&, CardModel& m, AgentReviewModel&) {
             m.setContent(CardContent::ready(ReadySuggestion(s)));
             auto view = std::make_unique<CardRootView>(m, *Platform::current().monotonic);
             view->resize(452, 300);
             return std::unique_ptr<AnimatedRootView>(std::move(view));
         }},
        {"review card",
         [&](IndicatorModel&, CardModel&, AgentReviewModel& m) {
             m.fixedNow = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
             m.setReview(review(m.fixedNow->addSecs(30)));
             auto view = std::make_unique<AgentReviewRootView>(m, *Platform::current().monotonic);
             view->resize(452, 400);
             return std::unique_ptr<AnimatedRootView>(std::move(view));
         }},
    };
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const Case& c : cases) {
            // New models for each case, declared before the view so that they are still there when
            // it is destroyed.
            IndicatorModel indicator;
            CardModel card;
            AgentReviewModel reviewModel;
            auto view = c.make(indicator, card, reviewModel);
            // The third value, left at its default in the other tests, is false here for a screen
            // that cannot blend windows.
            view->setEnvironment({appearance, false, false});
            // The clock itself stays put and the instant is passed in. The applied badge is looked
            // at after 0.7 s, while its tag is showing.
            const auto at = now + seconds(c.after);
            const QImage image = view->render(at, 1);
            // The region is asked for at the same size and instant as the picture, since it
            // changes while things move. At scale 1 a point of it is one pixel.
            const QRegion drawn = view->drawnRegion(view->size(), at);
            // An empty region would leave nothing to count, and the check below would pass for a
            // view that draws nothing.
            ASSERT_FALSE(drawn.isEmpty()) << c.what;
            int clear = 0;
            // The region is a set of rectangles. The right and bottom of a Qt rectangle are its
            // last pixels, not the ones after them, so both loops include them.
            for (const QRect& r : drawn)
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x)
                        clear += qAlpha(image.pixel(x, y)) != 255;
            EXPECT_EQ(clear, 0) << c.what << (appearance == Appearance::dark ? " dark" : " light");
        }
    }
}

// What a test of the review panel needs, wired together. The order of the members matters: the
// store takes the platform's clock and the controller takes the store and the services, and they
// are destroyed in the opposite order.
struct ReviewPanel {
    OverlayPlatform platform;
    AgentReviewStore store{platform.clock()};
    AgentReviewPanelController controller{store, platform.scripted().services()};
    // Read once and then left alone: deadlines are set from it and the store is given it as the
    // current time, so a slow run cannot let a review expire.
    QDateTime now = QDateTime::currentDateTimeUtc();

    void present(AgentReview r) {
        // What the store returns is dropped, as these tests follow the queue through the
        // controller. The review is in the queue by the time this returns.
        auto task = store.present(std::move(r), [this] { return now; });
        (void)task;
    }
};

TEST(AgentReviewPanelControl, QueueShowsTheOldestAndFadesOut) {
    ReviewPanel p;
    p.controller.start();
    p.controller.start(); // once
    // Starting only begins to follow the store; with an empty queue no panel is shown.
    EXPECT_FALSE(p.controller.isShown());
    const AgentReview first = review(p.now.addSecs(30)), second = review(p.now.addSecs(30)),
                      third = review(p.now.addSecs(30));
    p.present(first);
    p.present(second);
    p.present(third);
    EXPECT_TRUE(p.controller.isShown());
    EXPECT_TRUE(p.controller.panel()->isOnScreen());
    EXPECT_EQ(p.controller.model().review()->id, first.id);
    // The one on show is counted too.
    EXPECT_EQ(p.controller.model().queueCount(), 3);
    // Top-right corner of the visible frame (1440 × 875).
    const QRectF frame = p.controller.panel()->frame();
    // Here y grows upwards, so y plus the height is the panel's upper edge, and it meets the top
    // of the visible frame.
    EXPECT_EQ(frame.right(), 1440);
    EXPECT_EQ(frame.y() + frame.height(), 875);
    // The card's width and 26 points on either side of it.
    EXPECT_EQ(frame.width(), p.controller.model().size.width() + 52);

    // Choosing takes the review out of the queue, and the model moves on to the next oldest within
    // the call.
    p.store.choose(AgentReviewChoice::polished, first.id);
    EXPECT_EQ(p.controller.model().review()->id, second.id);
    p.store.choose(AgentReviewChoice::original, second.id);
    EXPECT_EQ(p.controller.model().queueCount(), 1);
    p.store.choose(AgentReviewChoice::original, third.id);
    // With the queue empty the panel counts as hidden at once, although it is still fading. From
    // then on clicks pass through it, while the model keeps its last review so that the card does
    // not go blank as it fades.
    EXPECT_FALSE(p.controller.isShown());
    EXPECT_TRUE(p.controller.panel()->ignoresMouseEvents());
    EXPECT_TRUE(p.controller.model().review()); // until the fade is over
    // Well inside the fade, which is over within the 0.25 s allowed for it further down.
    p.platform.advance(0.1);
    const AgentReview fourth = review(p.now.addSecs(30));
    p.present(fourth); // within the fade: back in with the new review
    // Long enough for the first fade to have ended. If its end were still pending, it would now
    // take away the panel and the new review.
    p.platform.advance(0.3);
    EXPECT_TRUE(p.controller.panel()->isOnScreen());
    EXPECT_EQ(p.controller.model().review()->id, fourth.id);
    p.store.choose(AgentReviewChoice::original, fourth.id);
    p.platform.advance(0.25);
    EXPECT_FALSE(p.controller.panel()->isOnScreen());
    // Once the fade is over the model lets go of its review.
    EXPECT_FALSE(p.controller.model().review());

    OverlayPanel* panel = p.controller.panel();
    // Stopping and starting again uses the same panel and does not make a second one.
    p.controller.stop();
    p.controller.start();
    EXPECT_EQ(p.controller.panel(), panel);
}

// The panel takes the pointer only on its card: the rest of its corner of the screen stays
// the other windows'.
TEST(AgentReviewPanelControl, TakesThePointerOnlyOnTheCard) {
    ReviewPanel p;
    p.controller.start();
    p.present(review(p.now.addSecs(30)));
    OverlayPanel& panel = *p.controller.panel();
    const QSizeF card = p.controller.model().size;
    // In the panel's own coordinates the card starts 26 points in and 16 down. A fractional size
    // is rounded outwards, so the card's edges still take the pointer.
    EXPECT_EQ(panel.inputRegion(), QRegion(QRectF(26, 16, card.width(), card.height()).toAlignedRect()));
    // Fading out, it takes nothing.
    p.store.choose(AgentReviewChoice::original, p.controller.model().review()->id);
    // This holds at the moment of the choice, before time passes, so the fading card blocks
    // nothing beneath it.
    EXPECT_TRUE(panel.inputRegion().isEmpty());
}

TEST(AgentReviewPanelControl, DisplayChangeMovesItToTheNewCorner) {
    ReviewPanel p;
    p.controller.start();
    p.present(review(p.now.addSecs(30)));
    // Each screen is given by its full frame and its visible one. The second is 30 points lower,
    // and the panel keeps to that one.
    p.platform.scripted().screens().setScreens({{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1050)}});
    // The clock has not moved since the screens changed, so the panel goes to its new corner at
    // once and without a new review.
    const QRectF frame = p.controller.panel()->frame();
    EXPECT_EQ(frame.right(), 1920);
    EXPECT_EQ(frame.y() + frame.height(), 1050);
}

} // namespace
} // namespace corvelle
