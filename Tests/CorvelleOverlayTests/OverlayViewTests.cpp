#include "CorvelleOverlay/AgentReviewPanel.h"
#include "CorvelleOverlay/AgentReviewPresentation.h"
#include "CorvelleOverlay/CardView.h"
#include "CorvelleOverlay/IndicatorView.h"
#include "CorvelleOverlay/OverlayStyle.h"
#include "OverlayTestSupport.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMouseEvent>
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
    EXPECT_EQ(view.targetContentSize(), QSizeF(26, 26));
    EXPECT_EQ(sizeChanges, 0);

    model.setIsMessagePinned(true);
    const double label = IndicatorTexts::labelWidth(IndicatorTexts::label(model.state(), Appearance::light));
    EXPECT_EQ(model.contentSize, QSizeF(std::ceil(26 + 2 + label + 11), 26));
    EXPECT_EQ(sizeChanges, 1);
    model.setBadgeOffset({20, 10}); // a new layout at the same size reports nothing
    EXPECT_EQ(sizeChanges, 1);

    platform.advance(2); // the spring has settled
    EXPECT_EQ(view.badgeRect(platform.clock().now()).left(), 20);
    model.setGrowsLeading(true);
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
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto labelText = [](const IndicatorState& state) {
        QStringList parts;
        for (const auto& run : IndicatorTexts::label(state, Appearance::light))
            parts.append(run.text);
        return parts.join(' ');
    };
    EXPECT_EQ(labelText(IndicatorState::ready(0)), QString::fromUtf8("Polish · Review"));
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
    const std::vector<Row> rows = {
        {IndicatorState::ready(0), false, "Suggested rewrite ready. Show suggestion", true},
        {IndicatorState::ready(7), false, "Suggested rewrite ready, 7 fewer words. Show suggestion", true},
        {IndicatorState::ready(7), true, "Hide suggested rewrite", true},
        {IndicatorState::tooLong(12345), false,
         "Corvelle: this text is too long to review, 12,345 words. Select the part you want reviewed.",
         false},
        {IndicatorState::applied(0), false, "Rewrite applied", false},
        {IndicatorState::applied(4), false, "Rewrite applied, 4 fewer words", false},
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
    QLocale::setDefault(QLocale::c());
}

TEST(IndicatorViewTexts, LongFailureIsCutButRetryStays) {
    testing::ensureGuiApp();
    const auto runs = IndicatorTexts::label(
        IndicatorState::failed(
            "The rewrite lost a password or key that Corvelle kept on your Mac, twice over."),
        Appearance::light);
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
    QMouseEvent move(QEvent::MouseMove, QPointF(23, 23), QPointF(23, 23), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    EXPECT_TRUE(model.isHovering());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(23, 23), QPointF(23, 23), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(23, 23), QPointF(23, 23), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    QCoreApplication::sendEvent(&view, &release);
    EXPECT_EQ(activations, 1);
    QMouseEvent away(QEvent::MouseMove, QPointF(55, 45), QPointF(55, 45), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &away);
    EXPECT_FALSE(model.isHovering());
    EXPECT_EQ(view.inputRegion().boundingRect(), QRect(10, 10, 26, 26));
}

TEST(IndicatorViewMotion, AnimatesUntilSettledAndNotInSnapshots) {
    OverlayPlatform platform;
    IndicatorModel model;
    IndicatorRootView view(model, platform.clock());
    view.resize(300, 50);
    model.setState(IndicatorState::applied(5));
    model.setEpoch(1);
    EXPECT_TRUE(view.isAnimating(platform.clock().now()));
    platform.advance(3);
    EXPECT_FALSE(view.isAnimating(platform.clock().now()));
    model.setState(IndicatorState::analyzing()); // the ring turns for as long as it works
    platform.advance(10);
    EXPECT_TRUE(view.isAnimating(platform.clock().now()));
    view.setEnvironment({Appearance::light, true});
    EXPECT_FALSE(view.isAnimating(platform.clock().now()));
}

TEST(IndicatorMarks, SnapshotAndReduceMotionPoses) {
    OverlayPlatform platform;
    const auto now = platform.clock().now();
    WorkingRing ring;
    ring.appear(now);
    EXPECT_EQ(ring.rotation(now, false, true), 200);
    EXPECT_NEAR(ring.rotation(now + seconds(0.475), false, false), 180, 0.5);
    BreathingGlow glow;
    glow.appear(now);
    EXPECT_EQ(glow.resting(now, false, true), 0);               // swollen in a snapshot
    EXPECT_EQ(glow.resting(now, true, false), 1);               // at rest under reduce motion
    EXPECT_EQ(glow.resting(now + seconds(7), false, false), 1); // five legs end at rest
    AppliedBurst burst;
    burst.appear(now, 5, 0.22);
    EXPECT_EQ(AppliedBurst::tagText(5), QString::fromUtf8("−5 words"));
    EXPECT_EQ(AppliedBurst::tagText(0), "Applied");
    EXPECT_EQ(burst.pose(now + seconds(0.2), false, false).expanded, 0); // waits for the card to fold
    EXPECT_GT(burst.pose(now + seconds(0.6), false, false).expanded, 0.3);
    const auto snapshot = burst.pose(now, false, true);
    EXPECT_EQ(snapshot.tagOffset, -32);
    EXPECT_EQ(snapshot.tagOpacity, 1);
    EXPECT_EQ(burst.pose(now + seconds(0.6), true, false).tagOffset, -30);
    EXPECT_EQ(burst.pose(now + seconds(2), false, false).tagOpacity, 0); // faded out
}

TEST(OverlayStyleShared, MetricsOfThePieces) {
    OverlayPlatform platform;
    EXPECT_EQ(VisualEffectBackground::maskSide(10), 33);
    EXPECT_EQ(VisualEffectBackground::capInset(10), 16);
    EXPECT_EQ(VisualEffectBackground::maskSide(0), 1);
    EXPECT_EQ(Shimmer::bandWidth(100), 80);
    EXPECT_EQ(Shimmer::bandWidth(400), 180);
    EXPECT_EQ(Shimmer::bandOffset(400, 0.5), (2 * 180 + 400) * 0.5 - 180);
    EXPECT_EQ(Shimmer::travel(3, false, true), 0.42);
    EXPECT_EQ(Shimmer::travel(3, true, false), 0.5);
    EXPECT_EQ(TextMetrics::width("", 12, QFont::DemiBold), 0);
    EXPECT_GT(TextMetrics::width("Polish", 12, QFont::DemiBold), 20);
    MarkGlyph mark;
    const auto now = platform.clock().now();
    mark.setPulsing(true, now, false);
    EXPECT_NEAR(mark.opacity(now + seconds(0.8)), 0.4, 1e-6);
    mark.setPulsing(false, now + seconds(0.8), false);
    EXPECT_NEAR(mark.opacity(now + seconds(1.0)), 1, 1e-6);
    MarkGlyph still;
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
    view.resize(452, 500);
    EXPECT_TRUE(view.cardSize().isEmpty());
    EXPECT_EQ(sizeChanges, 0);

    TextContext prompt;
    prompt.bundleIdentifier = PromptApps::all().first().bundleIdentifier;
    prompt.text = "Write a haiku";
    model.setContent(CardContent::analyzing({"Write a haiku", WritingKind::prompt, {}}));
    EXPECT_EQ(view.title(), QString::fromUtf8("Reading your prompt…"));
    EXPECT_EQ(sizeChanges, 1);
    model.setContent(CardContent::analyzing({"Hello there", WritingKind::message, {}}));
    EXPECT_EQ(view.title(), QString::fromUtf8("Reading your text…"));
    EXPECT_EQ(sizeChanges, 1); // same size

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
    const double withoutRationale = view.cardSize().height();
    click(CardRootView::Element::clean);
    EXPECT_EQ(model.diffStyle(), DiffText::Style::revisedOnly);
    click(CardRootView::Element::clean); // the selected segment changes nothing
    EXPECT_EQ(model.diffStyle(), DiffText::Style::revisedOnly);
    click(CardRootView::Element::accept);
    EXPECT_EQ(accepted, 1);
    model.setIsApplying(true);
    EXPECT_EQ(view.title(), QString::fromUtf8("Applying the rewrite…"));
    click(CardRootView::Element::accept);
    EXPECT_EQ(accepted, 1);
    click(CardRootView::Element::changes); // the switch still works while applying
    EXPECT_EQ(model.diffStyle(), DiffText::Style::inlined);

    s.rationale = "Plainer.";
    model.setIsApplying(false);
    model.setContent(CardContent::ready(ReadySuggestion(s)));
    EXPECT_GT(view.cardSize().height(), withoutRationale);
    // Placement: the card hugs the top of its panel below the text, the bottom above it.
    EXPECT_EQ(view.cardRect(platform.clock().now() + seconds(1)).top(), 16);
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
    const double shortWell = model.bodyHeight;
    EXPECT_LT(shortWell, 60);
    QString partial = "Word";
    for (int k = 0; k < 200; ++k)
        partial += " word";
    model.setContent(CardContent::streaming(original, partial));
    EXPECT_EQ(model.bodyHeight, 340);
    model.setBodyMaxHeight(200);
    EXPECT_EQ(model.bodyHeight, 200);
}

// MARK: Agent review

AgentReview review(const QDateTime& deadline, QString rationale = "Tighter.") {
    AgentReview r;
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
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    EXPECT_EQ(AgentReviewPresentation::title(review(now)), "Claude Code wants to send to Slack");
    EXPECT_FALSE(AgentReviewPresentation::more(1));
    EXPECT_EQ(AgentReviewPresentation::more(3), "+2 more");
    struct Row {
        qint64 ms;
        const char* text;
    };
    for (const Row& row : {Row{75'000, "Sends as written in 1:15"}, Row{29'200, "Sends as written in 0:30"},
                           Row{400, "Sends as written in 0:01"}, Row{0, "Sending as written…"},
                           Row{-3000, "Sending as written…"}})
        EXPECT_EQ(AgentReviewPresentation::countdown(now.addMSecs(row.ms), now), QString::fromUtf8(row.text));
}

TEST(AgentReviewCardView, SectionsCountdownAndChoices) {
    OverlayPlatform platform;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    AgentReviewModel model;
    model.fixedNow = now;
    std::vector<std::pair<AgentReviewChoice, QUuid>> choices;
    model.choose = [&](AgentReviewChoice c, const QUuid& id) { choices.emplace_back(c, id); };
    AgentReviewRootView view(model, platform.clock());
    model.setReview(review(now.addSecs(11)));
    model.setQueueCount(1);
    view.resize(452, 500);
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
    click(AgentReviewRootView::Element::sendOriginal);
    click(AgentReviewRootView::Element::sendPolished);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0].first, AgentReviewChoice::original);
    EXPECT_EQ(choices[1].first, AgentReviewChoice::polished);
    EXPECT_EQ(choices[1].second, model.review()->id);

    // Same length, same reading time, no rationale: no readability section.
    AgentReview same = review(now.addSecs(30), "");
    same.polished = "Hey all, I just wanted to let you know that the deploy is basically done. Yes.";
    model.setReview(same);
    EXPECT_FALSE(view.showsReadability());
    same.rationale = "Kept it.";
    model.setReview(same);
    EXPECT_TRUE(view.showsReadability());

    AgentReview longer = review(now.addSecs(30));
    longer.polished = (longer.polished + " ").repeated(60);
    model.setReview(longer);
    EXPECT_TRUE(view.isMessageScrollable());
    EXPECT_EQ(view.elementRect(AgentReviewRootView::Element::message).height(), 280);
}

struct ReviewPanel {
    OverlayPlatform platform;
    AgentReviewStore store{platform.clock()};
    AgentReviewPanelController controller{store, platform.scripted().services()};
    QDateTime now = QDateTime::currentDateTimeUtc();

    void present(AgentReview r) {
        auto task = store.present(std::move(r), [this] { return now; });
        (void)task;
    }
};

TEST(AgentReviewPanelControl, QueueShowsTheOldestAndFadesOut) {
    ReviewPanel p;
    p.controller.start();
    p.controller.start(); // once
    EXPECT_FALSE(p.controller.isShown());
    const AgentReview first = review(p.now.addSecs(30)), second = review(p.now.addSecs(30)),
                      third = review(p.now.addSecs(30));
    p.present(first);
    p.present(second);
    p.present(third);
    EXPECT_TRUE(p.controller.isShown());
    EXPECT_TRUE(p.controller.panel()->isOnScreen());
    EXPECT_EQ(p.controller.model().review()->id, first.id);
    EXPECT_EQ(p.controller.model().queueCount(), 3);
    // Top-right corner of the visible frame (1440 × 875).
    const QRectF frame = p.controller.panel()->frame();
    EXPECT_EQ(frame.right(), 1440);
    EXPECT_EQ(frame.y() + frame.height(), 875);
    EXPECT_EQ(frame.width(), p.controller.model().size.width() + 52);

    p.store.choose(AgentReviewChoice::polished, first.id);
    EXPECT_EQ(p.controller.model().review()->id, second.id);
    p.store.choose(AgentReviewChoice::original, second.id);
    EXPECT_EQ(p.controller.model().queueCount(), 1);
    p.store.choose(AgentReviewChoice::original, third.id);
    EXPECT_FALSE(p.controller.isShown());
    EXPECT_TRUE(p.controller.panel()->ignoresMouseEvents());
    EXPECT_TRUE(p.controller.model().review()); // until the fade is over
    p.platform.advance(0.1);
    const AgentReview fourth = review(p.now.addSecs(30));
    p.present(fourth); // within the fade: back in with the new review
    p.platform.advance(0.3);
    EXPECT_TRUE(p.controller.panel()->isOnScreen());
    EXPECT_EQ(p.controller.model().review()->id, fourth.id);
    p.store.choose(AgentReviewChoice::original, fourth.id);
    p.platform.advance(0.25);
    EXPECT_FALSE(p.controller.panel()->isOnScreen());
    EXPECT_FALSE(p.controller.model().review());

    OverlayPanel* panel = p.controller.panel();
    p.controller.stop();
    p.controller.start();
    EXPECT_EQ(p.controller.panel(), panel);
}

TEST(AgentReviewPanelControl, DisplayChangeMovesItToTheNewCorner) {
    ReviewPanel p;
    p.controller.start();
    p.present(review(p.now.addSecs(30)));
    p.platform.scripted().screens().setScreens({{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1050)}});
    const QRectF frame = p.controller.panel()->frame();
    EXPECT_EQ(frame.right(), 1920);
    EXPECT_EQ(frame.y() + frame.height(), 1050);
}

} // namespace
} // namespace corvelle
