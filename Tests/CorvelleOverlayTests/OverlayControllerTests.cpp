#include "CorvelleOverlay/OverlayController.h"
#include "CorvellePlatform/MemoryUserDefaults.h"
#include "CorvelleUIKit/FrameDriver.h"
#include "OverlayTestSupport.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace corvelle {
namespace {

using testing::OverlayPlatform;
using Case = IndicatorState::Case;
using Vis = OverlayVisibility;
using CardKind = CardPanelState::Kind;

// A text field in screen space: its last line at y 500, the caret after the line's end.
TextContext field(const QString& text, int32_t pid = 7, double x = 400) {
    TextContext context;
    context.appName = "Mail";
    context.bundleIdentifier = QStringLiteral("org.gnome.Evolution");
    context.processIdentifier = pid;
    context.text = text;
    context.textRange = {0, text.size()};
    context.anchorRect = QRectF(x, 500, 200, 17);
    context.caretRect = QRectF(x + 200, 500, 2, 17);
    context.elementFrame = QRectF(x - 20, 440, 600, 137);
    return context;
}

Suggestion suggestionFor(const QString& original, const QString& revised, const TextContext& context) {
    Suggestion suggestion;
    suggestion.context = context;
    suggestion.original = original;
    suggestion.revised = revised;
    suggestion.rationale = "Shorter.";
    return suggestion;
}

const QString draft =
    QStringLiteral("I just wanted to quickly follow up on the thing we talked about earlier today");
const QString rewrite = QStringLiteral("Following up on what we discussed today");

// The controller over a fresh store and settings, on the scripted platform.
struct Overlay {
    OverlayPlatform platform;
    SuggestionStore store;
    AppSettings settings{platform.scripted().defaults()};
    std::unique_ptr<OverlayController> controller;
    int requests = 0;

    Overlay() {
        store.setRequestNowHandler([this] { ++requests; });
        controller = std::make_unique<OverlayController>(store, settings, platform.scripted().services());
        controller->start();
    }
    // Time passes; queued layout passes run.
    void advance(double seconds) {
        const int steps = std::max(1, int(seconds / 0.05));
        for (int k = 0; k < steps; ++k) {
            platform.advance(seconds / steps);
            QCoreApplication::processEvents();
        }
    }
    void phase(const SuggestionPhase& value) {
        store.setPhase(value);
        QCoreApplication::processEvents();
    }
    OverlayController& c() { return *controller; }
    bool indicatorOnScreen() { return c().indicatorPanel()->isOnScreen(); }
    bool cardOnScreen() { return c().cardPanel()->isOnScreen(); }
};

// One step of a scenario: an action, then time, then what must hold.
struct Expect {
    Vis visibility;
    std::optional<Case> badge = std::nullopt;
    std::optional<bool> pinned = std::nullopt;
    std::optional<CardKind> card = std::nullopt;
    std::optional<bool> typing = std::nullopt;
};
struct Step {
    const char* what;
    std::function<void(Overlay&)> act;
    double wait;
    Expect expect;
};
struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

void watching(Overlay& o, const QString& text, int32_t pid = 7) {
    o.phase(SuggestionPhase::watching(field(text, pid)));
}

const std::vector<Scenario> scenarios = {
    {"typing hides the overlay until 0.8 s after the last keystroke",
     {{"watching", [](Overlay& o) { watching(o, "Hello"); }, 0.3, {Vis::indicator, Case::watching, false}},
      {"a keystroke", [](Overlay& o) { watching(o, "Hello t"); }, 0.5, {Vis::hidden, {}, {}, {}, true}},
      {"another keystroke",
       [](Overlay& o) { watching(o, "Hello th"); },
       0.75,
       {Vis::hidden, {}, {}, {}, true}},
      {"quiet", [](Overlay&) {}, 0.1, {Vis::indicator, Case::watching, {}, {}, false}}}},
    {"another process, applied and copied phases are never typing",
     {{"watching", [](Overlay& o) { watching(o, "One", 1); }, 0, {Vis::indicator}},
      {"another app",
       [](Overlay& o) { watching(o, "Two", 2); },
       0,
       {Vis::indicator, Case::watching, {}, {}, false}},
      {"applied with new text",
       [](Overlay& o) { o.phase(SuggestionPhase::applied(field("Three", 2), 3)); },
       0,
       {Vis::indicator, Case::applied, false, {}, false}},
      {"copied",
       [](Overlay& o) { o.phase(SuggestionPhase::copiedToClipboard(field("Four", 2))); },
       0,
       {Vis::indicator, Case::copied, true, {}, false}}}},
    {"a blank field never shows the overlay",
     {{"spaces and newlines", [](Overlay& o) { watching(o, "  \n\t "); }, 0.3, {Vis::hidden}},
      {"text", [](Overlay& o) { watching(o, "Hi", 8); }, 0.3, {Vis::indicator}}}},
    {"idle hides and forgets where the text was",
     {{"watching", [](Overlay& o) { watching(o, "Hello"); }, 0.3, {Vis::indicator}},
      {"idle", [](Overlay& o) { o.phase(SuggestionPhase::idle()); }, 0.3, {Vis::hidden}}}},
    {"opening the card on a too-long text pins its message for 3.5 s, no card",
     {{"too long",
       [](Overlay& o) { o.phase(SuggestionPhase::tooLong(field("Long"), 1240)); },
       3.6,
       {Vis::indicator, Case::tooLong, false, CardKind::hidden}},
      {"open",
       [](Overlay& o) { o.store.setIsCardOpen(true); },
       3.4,
       {Vis::indicator, Case::tooLong, true, CardKind::hidden}},
      {"later", [](Overlay&) {}, 0.2, {Vis::indicator, Case::tooLong, false, CardKind::hidden}}}},
    {"a failure pins its message only with the card open or requested",
     {{"watching", [](Overlay& o) { watching(o, draft); }, 0.3, {Vis::indicator}},
      {"failed",
       [](Overlay& o) { o.phase(SuggestionPhase::failed(field(draft), "Busy")); },
       0,
       {Vis::indicator, Case::failed, false}},
      {"analyzing with the card",
       [](Overlay& o) {
           o.store.setIsCardOpen(true);
           o.phase(SuggestionPhase::analyzing(field(draft)));
       },
       0.5,
       {Vis::indicatorAndCard, Case::analyzing, false, CardKind::shown}},
      {"failed again",
       [](Overlay& o) { o.phase(SuggestionPhase::failed(field(draft), "Busy")); },
       0.3,
       {Vis::indicator, Case::failed, true, CardKind::hidden}},
      {"unpinned after 3.5 s", [](Overlay&) {}, 3.3, {Vis::indicator, Case::failed, false}}}},
    {"review with the card open, then dismiss",
     {{"analyzing",
       [](Overlay& o) {
           o.store.setIsCardOpen(true);
           o.phase(SuggestionPhase::analyzing(field(draft)));
       },
       0.3,
       {Vis::indicatorAndCard, Case::analyzing, false, CardKind::shown}},
      {"streaming",
       [](Overlay& o) { o.phase(SuggestionPhase::streaming(field(draft), "Following")); },
       0.1,
       {Vis::indicatorAndCard, Case::streaming, {}, CardKind::shown}},
      {"ready",
       [](Overlay& o) { o.phase(SuggestionPhase::ready(suggestionFor(draft, rewrite, field(draft)))); },
       0.1,
       {Vis::indicatorAndCard, Case::ready, {}, CardKind::shown}},
      {"dismiss",
       [](Overlay& o) { o.store.dismiss(); },
       0.05,
       {Vis::indicator, Case::ready, {}, CardKind::dismissing}},
      {"folded away", [](Overlay&) {}, 0.2, {Vis::indicator, Case::ready, {}, CardKind::hidden}}}},
    {"an accepted suggestion folds the card into the badge",
     {{"ready",
       [](Overlay& o) {
           o.store.setIsCardOpen(true);
           o.phase(SuggestionPhase::ready(suggestionFor(draft, rewrite, field(draft))));
       },
       0.5,
       {Vis::indicatorAndCard, Case::ready, {}, CardKind::shown}},
      {"applying",
       [](Overlay& o) { o.phase(SuggestionPhase::applying(suggestionFor(draft, rewrite, field(draft)))); },
       0.1,
       {Vis::indicatorAndCard, Case::applying, {}, CardKind::shown}},
      {"applied",
       [](Overlay& o) { o.phase(SuggestionPhase::applied(field(rewrite), 8)); },
       0.1,
       {Vis::indicator, Case::applied, false, CardKind::dismissing}},
      {"collapsed", [](Overlay&) {}, 0.2, {Vis::indicator, Case::applied, false, CardKind::hidden}}}},
    {"after applied, a pending tip shows for 5 s in place of watching",
     {{"applied",
       [](Overlay& o) { o.phase(SuggestionPhase::applied(field(rewrite), 8)); },
       0.3,
       {Vis::indicator, Case::applied}},
      {"watching with a tip",
       [](Overlay& o) {
           o.store.setPendingTip(FirstUseTip::shortcut);
           watching(o, rewrite);
       },
       4.9,
       {Vis::indicator, Case::tip, true}},
      {"tip over", [](Overlay&) {}, 0.2, {Vis::indicator, Case::watching, false}}}},
    {"the enabled setting hides and shows",
     {{"watching", [](Overlay& o) { watching(o, "Hello"); }, 0.3, {Vis::indicator}},
      {"paused", [](Overlay& o) { o.settings.setIsEnabled(false); }, 0.3, {Vis::hidden}},
      {"on again", [](Overlay& o) { o.settings.setIsEnabled(true); }, 0.3, {Vis::indicator}}}},
    // Process 7's window 70 holds the field; window 90 of process 9 (Corvelle's settings, say)
    // lies over it; window 71 is another window of the field's application, elsewhere.
    {"another active window hides the overlay until the field's window is active again",
     {{"the field's window active, a review with the card",
       [](Overlay& o) {
           auto& windows = o.platform.scripted().windows();
           windows.add(70, 7, QRectF(300, 400, 800, 300));
           windows.add(71, 7, QRectF(1000, 100, 300, 200));
           windows.add(90, 9, QRectF(200, 300, 900, 500));
           windows.activate(70);
           o.store.setIsCardOpen(true);
           o.phase(SuggestionPhase::ready(suggestionFor(draft, rewrite, field(draft))));
       },
       0.5,
       {Vis::indicatorAndCard, Case::ready, {}, CardKind::shown}},
      {"another application's window",
       [](Overlay& o) { o.platform.scripted().windows().activate(90); },
       0.3,
       {Vis::hidden, {}, {}, CardKind::hidden}},
      {"a new phase while it is active",
       [](Overlay& o) { o.phase(SuggestionPhase::ready(suggestionFor(draft, rewrite, field(draft)))); },
       0.3,
       {Vis::hidden}},
      {"the field's window again",
       [](Overlay& o) { o.platform.scripted().windows().activate(70); },
       0.5,
       {Vis::indicatorAndCard, Case::ready, {}, CardKind::shown}},
      {"another window of the same application",
       [](Overlay& o) { o.platform.scripted().windows().activate(71); },
       0.3,
       {Vis::hidden}},
      {"no window active",
       [](Overlay& o) { o.platform.scripted().windows().activate(DesktopWindows::noWindow); },
       0.3,
       {Vis::hidden}},
      {"a window manager that does not say",
       [](Overlay& o) { o.platform.scripted().windows().activate(std::nullopt); },
       0.5,
       {Vis::indicatorAndCard, Case::ready}}}},
    {"a field whose window the desktop does not list is shown whatever is active",
     {{"watching",
       [](Overlay& o) {
           o.platform.scripted().windows().activate(90);
           watching(o, "Hello");
       },
       0.3,
       {Vis::indicator}}}},
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

class ControllerScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(ControllerScenario, Decisions) {
    Overlay o;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(step.what);
        step.act(o);
        o.advance(step.wait);
        const Expect& e = step.expect;
        EXPECT_EQ(o.c().visibility(), e.visibility);
        EXPECT_EQ(o.c().isIndicatorShown(), e.visibility != Vis::hidden);
        if (e.visibility == Vis::hidden && step.wait >= 0.2) {
            EXPECT_FALSE(o.indicatorOnScreen());
            EXPECT_FALSE(o.cardOnScreen());
        }
        if (e.visibility != Vis::hidden) {
            EXPECT_TRUE(o.indicatorOnScreen());
            EXPECT_FALSE(o.c().indicatorPanel()->ignoresMouseEvents());
        }
        if (e.badge) {
            EXPECT_EQ(o.c().indicator().state().which(), *e.badge);
        }
        if (e.pinned) {
            EXPECT_EQ(o.c().indicator().isMessagePinned(), *e.pinned);
        }
        if (e.card) {
            EXPECT_EQ(o.c().cardState().kind, *e.card);
            EXPECT_EQ(o.cardOnScreen(), *e.card != CardKind::hidden);
        }
        if (e.typing) {
            EXPECT_EQ(o.c().isTyping(), *e.typing);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Overlay, ControllerScenario, ::testing::ValuesIn(scenarios), [](const auto& info) {
    std::string name;
    for (char c : std::string(info.param.name))
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name.substr(0, 60);
});

// What a click on the badge does in each state.
TEST(OverlayControllerClicks, BadgeClickByState) {
    struct Row {
        SuggestionPhase phase;
        Case state;
        int requests;
        bool togglesCard;
    };
    const Suggestion s = suggestionFor(draft, rewrite, field(draft));
    const std::vector<Row> rows = {
        {SuggestionPhase::watching(field(draft)), Case::watching, 1, false},
        {SuggestionPhase::analyzing(field(draft)), Case::analyzing, 0, true},
        {SuggestionPhase::streaming(field(draft), "x"), Case::streaming, 0, true},
        {SuggestionPhase::ready(s), Case::ready, 0, true},
        {SuggestionPhase::applying(s), Case::applying, 0, true},
        {SuggestionPhase::failed(field(draft), "Busy"), Case::failed, 1, false},
        {SuggestionPhase::tooLong(field(draft), 2000), Case::tooLong, 0, false},
        {SuggestionPhase::applied(field(draft), 3), Case::applied, 0, false},
        {SuggestionPhase::polished(field(draft)), Case::polished, 0, false},
        {SuggestionPhase::copiedToClipboard(field(draft)), Case::copied, 0, false},
    };
    for (const Row& row : rows) {
        Overlay o;
        o.phase(row.phase);
        o.advance(0.3);
        SCOPED_TRACE(logName(row.phase).toStdString());
        ASSERT_EQ(o.c().indicator().state().which(), row.state);
        o.c().indicator().setIsMessagePinned(true);
        o.c().indicator().activate();
        EXPECT_EQ(o.requests, row.requests);
        EXPECT_EQ(o.store.isCardOpen(), row.togglesCard);
        if (row.state == Case::failed) {
            EXPECT_FALSE(o.c().indicator().isMessagePinned());
        }
    }
}

TEST(OverlayControllerClicks, CardButtonsGoThroughTheStore) {
    Overlay o;
    int accepted = 0, dismissed = 0;
    o.store.setAcceptHandler([&](const Suggestion&) { ++accepted; });
    o.store.setDismissHandler([&](const std::optional<Suggestion>&) { ++dismissed; });
    o.store.setIsCardOpen(true);
    o.phase(SuggestionPhase::ready(suggestionFor(draft, rewrite, field(draft))));
    o.advance(0.5);
    o.c().card().acceptSuggestion();
    EXPECT_EQ(accepted, 1);
    o.c().card().closeCard();
    EXPECT_FALSE(o.store.isCardOpen());
    o.c().card().closeCard(); // already closed: it does not reopen
    EXPECT_FALSE(o.store.isCardOpen());
    o.c().card().dismissSuggestion();
    EXPECT_EQ(dismissed, 1);
}

// The card panel shows without taking the keyboard, and a click on one of its buttons leaves the
// keyboard where it was; a click elsewhere on the card gives the card the keyboard: Tab and
// Shift-Tab go round its buttons (the switch's segments only once the rewrite is ready), Space
// and Return press the one with the focus ring, and Escape dismisses.
TEST(OverlayControllerClicks, CardTakesTheKeyboardOnlyWhenGivenIt) {
    using Element = CardRootView::Element;
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    const Key tab{Qt::Key_Tab}, backtab{Qt::Key_Backtab, Qt::ShiftModifier}, space{Qt::Key_Space},
        enter{Qt::Key_Return}, escape{Qt::Key_Escape};
    struct Row {
        const char* name;
        std::vector<Key> keys;
        Element focus;
        int accepted = 0, dismissed = 0;
        DiffText::Style style = DiffText::Style::inlined;
    };
    const Row rows[] = {
        {"Tab reaches the switch and Space picks Clean",
         {tab, tab, space},
         Element::clean,
         0,
         0,
         DiffText::Style::revisedOnly},
        {"Shift-Tab wraps round to Accept and Return accepts", {backtab, enter}, Element::accept, 1},
        {"Shift-Tab rings Accept", {backtab}, Element::accept},
        {"Tab passes close on the way to Dismiss, Space dismisses",
         {tab, tab, tab, tab, space},
         Element::dismiss,
         0,
         1},
        {"Tab wraps round after Accept", {tab, tab, tab, tab, tab, tab}, Element::changes},
        {"Control+Alt+Return presses no ringed button",
         {tab, tab, tab, tab, {Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier}},
         Element::dismiss},
        {"Escape dismisses", {escape}, Element::none, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Overlay o;
        int accepted = 0, dismissed = 0;
        o.store.setAcceptHandler([&](const Suggestion&) { ++accepted; });
        o.store.setDismissHandler([&](const std::optional<Suggestion>&) { ++dismissed; });
        o.store.setIsCardOpen(true);
        o.phase(SuggestionPhase::ready(suggestionFor(draft, rewrite, field(draft))));
        o.advance(0.5);
        OverlayPanel& panel = *o.c().cardPanel();
        CardRootView& view = *o.c().cardView();
        ASSERT_TRUE(panel.isOnScreen());
        EXPECT_FALSE(panel.hasKeyboard()) << "shown";
        auto click = [&](Element element) {
            const QPointF at = view.elementRect(element).center();
            QMouseEvent press(QEvent::MouseButtonPress, at, view.mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, at, view.mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &press);
            QCoreApplication::sendEvent(&view, &release);
        };
        click(Element::changes);
        EXPECT_FALSE(panel.hasKeyboard()) << "a button clicked";
        click(Element::body);
        ASSERT_TRUE(panel.hasKeyboard()) << "the card clicked";
        const QImage unfocused = view.render(o.platform.clock().now(), 1);
        // Keys come to the panel's window, which nothing inside takes the focus in.
        for (const Key& key : row.keys) {
            QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers);
            QCoreApplication::sendEvent(&panel, &press);
        }
        EXPECT_EQ(view.keyboardFocus(), row.focus);
        EXPECT_EQ(accepted, row.accepted);
        EXPECT_EQ(dismissed, row.dismissed);
        EXPECT_EQ(o.c().card().diffStyle(), row.style);
        // Accepting or dismissing hands the keyboard back before the rewrite is written.
        EXPECT_EQ(panel.hasKeyboard(), row.accepted + row.dismissed == 0);
        if (row.focus != Element::none && row.accepted + row.dismissed == 0) {
            // A ring that stands out on the button it marks, the filled Accept button too: pixels
            // of the button's rectangle that change by more than a faint edge does.
            const QImage focused = view.render(o.platform.clock().now(), 1);
            const QRect button = view.elementRect(row.focus).toAlignedRect();
            int changed = 0;
            for (int y = button.top(); y <= button.bottom(); ++y)
                for (int x = button.left(); x <= button.right(); ++x) {
                    const QColor a = focused.pixelColor(x, y), b = unfocused.pixelColor(x, y);
                    changed += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                                   std::abs(a.blue() - b.blue()) >
                               120;
                }
            EXPECT_GT(changed, button.width()) << "no focus ring to see";
        }
    }
}

TEST(OverlayControllerTiming, AppliedDelayWaitsForTheCardToFold) {
    struct Row {
        bool cardOpen;
        bool reduceMotion;
        double delay;
    };
    for (const Row& row : {Row{false, false, 0}, Row{true, false, 0.22}, Row{true, true, 0}}) {
        Overlay o;
        o.platform.scripted().appearance().setReduceMotion(row.reduceMotion);
        o.store.setIsCardOpen(row.cardOpen);
        o.phase(SuggestionPhase::ready(suggestionFor(draft, rewrite, field(draft))));
        o.advance(0.5);
        const qint64 epoch = o.c().indicator().epoch();
        o.phase(SuggestionPhase::applied(field(rewrite), 8));
        EXPECT_DOUBLE_EQ(o.c().indicator().appliedDelay(), row.delay);
        EXPECT_EQ(o.c().indicator().epoch(), epoch + 1);
    }
}

TEST(OverlayControllerTiming, PolishedCheckSettlesAfterTwoSeconds) {
    Overlay o;
    o.phase(SuggestionPhase::analyzing(field(draft)));
    o.advance(0.3);
    o.phase(SuggestionPhase::polished(field(draft)));
    EXPECT_FALSE(o.c().indicator().polishedSettled());
    o.advance(1.9);
    EXPECT_FALSE(o.c().indicator().polishedSettled());
    o.advance(0.2);
    EXPECT_TRUE(o.c().indicator().polishedSettled());
    // An answered manual request shows the check again, with its message.
    emit o.store.requestAnswered();
    EXPECT_FALSE(o.c().indicator().polishedSettled());
    EXPECT_TRUE(o.c().indicator().isMessagePinned());
}

TEST(OverlayControllerTiming, FadeOutOfAnEarlierHideKeepsAPanelShownAgain) {
    Overlay o;
    watching(o, "Hello");
    o.advance(0.3);
    o.phase(SuggestionPhase::idle());
    o.advance(0.1);
    watching(o, "Hello");
    o.advance(0.5);
    EXPECT_TRUE(o.c().isIndicatorShown());
    EXPECT_TRUE(o.indicatorOnScreen());
    EXPECT_DOUBLE_EQ(o.c().indicatorPanel()->alpha(), 1);
}

TEST(OverlayControllerTiming, InterruptedDismissalTurnsBackFromWhereItIs) {
    Overlay o;
    o.store.setIsCardOpen(true);
    o.phase(SuggestionPhase::ready(suggestionFor(draft, rewrite, field(draft))));
    o.advance(0.8);
    o.store.setIsCardOpen(false);
    o.advance(0.08);
    const auto now = o.platform.clock().now();
    const double midway = o.c().cardContainer()->presentationPose(now).opacity;
    ASSERT_GT(midway, 0.05);
    ASSERT_LT(midway, 0.95);
    o.store.setIsCardOpen(true);
    EXPECT_EQ(o.c().cardState(), CardPanelState::shown());
    EXPECT_NEAR(o.c().cardContainer()->presentationPose(o.platform.clock().now()).opacity, midway, 0.01);
    o.advance(1);
    EXPECT_TRUE(o.cardOnScreen());
    EXPECT_DOUBLE_EQ(o.c().cardContainer()->presentationPose(o.platform.clock().now()).opacity, 1);
}

TEST(OverlayControllerTiming, NothingChangesThePanelsAfterStop) {
    Overlay o;
    o.store.setIsCardOpen(true);
    o.phase(SuggestionPhase::ready(suggestionFor(draft, rewrite, field(draft))));
    o.advance(0.5);
    watching(o, "typing now"); // schedules the typing settle
    o.phase(SuggestionPhase::polished(field("typing now")));
    o.c().stop();
    o.advance(5);
    EXPECT_FALSE(o.indicatorOnScreen());
    EXPECT_FALSE(o.cardOnScreen());
    EXPECT_EQ(o.c().indicatorPanel()->alpha(), 0);
    EXPECT_TRUE(o.c().indicatorPanel()->ignoresMouseEvents());
    EXPECT_TRUE(o.c().cardPanel()->ignoresMouseEvents());
    // A later start reuses the panels and shows the current phase at once.
    OverlayPanel* panel = o.c().indicatorPanel();
    o.c().start();
    o.advance(0.3);
    EXPECT_EQ(o.c().indicatorPanel(), panel);
    EXPECT_TRUE(o.indicatorOnScreen());
}

// The card's first pop-in draws no layer, its first frame included: what drawing a card needs
// the first time is made once the overlay has started, and a card's layers in the turns after its
// content arrives, though its panel has never been on screen. The turn the content arrives in
// neither lays the closed card's body out nor draws; the body is laid out once, in a later turn
// of its own, and the layers follow a part a turn. The frames only blend them.
TEST(OverlayControllerFirstCard, PopsInWithoutDrawingALayer) {
    for (const bool working : {false, true}) {
        SCOPED_TRACE(working ? "working" : "ready");
        Overlay o;
        QCoreApplication::processEvents(); // the quiet after the start
        CardRootView& view = *o.c().cardView();
        EXPECT_FALSE(o.c().card().content()) << "the first drawing leaves the card as it was";
        EXPECT_EQ(view.layersDrawn(), 0u);
        watching(o, draft);
        o.advance(0.3);
        const quint64 laidOut = view.bodiesLaidOut();
        o.phase(working ? SuggestionPhase::analyzing(field(draft))
                        : SuggestionPhase::ready(suggestionFor(draft, rewrite, field(draft))));
        EXPECT_EQ(view.layersDrawn(), 0u) << "the turn the content arrived drew layers";
        EXPECT_EQ(view.bodiesLaidOut(), laidOut) << "the turn the content arrived laid the body out";
        EXPECT_TRUE(view.isPreparing());
        int turns = 0, turnsDrawing = 0;
        for (; view.isPreparing() && turns < 40; ++turns) {
            const quint64 before = view.layersDrawn(), bodies = view.bodiesLaidOut();
            QCoreApplication::processEvents();
            turnsDrawing += view.layersDrawn() != before;
            EXPECT_FALSE(view.bodiesLaidOut() != bodies && view.layersDrawn() != before)
                << "turn " << turns << " laid the body out and drew layers";
        }
        EXPECT_FALSE(view.isPreparing());
        EXPECT_EQ(view.bodiesLaidOut(), laidOut + 1) << "the body was not laid out once";
        EXPECT_GE(turnsDrawing, 2) << "the layers were made in one turn";
        EXPECT_LE(turns, 20) << "the layers took more turns than there are parts";
        o.advance(0.3);
        const quint64 drawn = view.layersDrawn();
        EXPECT_GT(drawn, 0u);
        o.store.setIsCardOpen(true);
        QCoreApplication::processEvents();
        ASSERT_EQ(o.c().cardState(), CardPanelState::shown());
        for (int frame = 0; frame < 30; ++frame) {
            o.platform.advance(1.0 / 60);
            FrameDriver::of(o.c().cardContainer()).frame();
            o.c().cardPanel()->repaint();
        }
        EXPECT_EQ(view.layersDrawn(), drawn);
    }
}

// The window a card opens in has its memory before the card opens: made at the tallest card's
// size once the overlay has started, and at the card's own size once its content arrives with the
// card closed, after the card's pictures (no turn holds a part of each). The pop-in's first paint
// draws into that memory rather than into memory faulted in during the frame.
TEST(OverlayControllerFirstCard, OpensInAWindowWhoseMemoryIsMadeBeforeIt) {
    for (const bool working : {false, true}) {
        SCOPED_TRACE(working ? "working" : "ready");
        Overlay o;
        QCoreApplication::processEvents(); // the quiet after the start
        OverlayPanel& panel = *o.c().cardPanel();
        const CardRootView& view = *o.c().cardView();
        QBackingStore& store = *panel.backingStore();
        auto memory = [&] { return static_cast<QImage*>(store.paintDevice())->constBits(); };
        EXPECT_GT(store.size().height(), 400) << "made at the tallest card's size";
        watching(o, draft);
        o.advance(0.3);
        o.phase(working ? SuggestionPhase::analyzing(field(draft))
                        : SuggestionPhase::ready(suggestionFor(draft, rewrite, field(draft))));
        bool making = false, beforePictures = false;
        for (int turn = 0; turn < 60 && (view.isPreparing() || panel.isMakingMemory()); ++turn) {
            o.advance(1.0 / 60);
            making = making || panel.isMakingMemory();
            beforePictures = beforePictures || (making && !panel.isMakingMemory() && view.isPreparing());
        }
        EXPECT_TRUE(making) << "the window's memory was not made anew at the card's size";
        EXPECT_FALSE(beforePictures) << "the window's memory was written while the card's pictures were made";
        EXPECT_FALSE(view.isPreparing());
        EXPECT_FALSE(panel.isMakingMemory());
        ASSERT_FALSE(panel.isOnScreen());
        const QSize made = store.size();
        const uchar* bits = memory();
        o.store.setIsCardOpen(true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(panel.isOnScreen());
        EXPECT_EQ(panel.size(), made);
        for (int frame = 0; frame < 5; ++frame) {
            o.platform.advance(1.0 / 60);
            FrameDriver::of(o.c().cardContainer()).frame();
            panel.repaint();
        }
        EXPECT_EQ(store.size(), made);
        EXPECT_EQ(memory(), bits) << "the first paint made the window's memory anew";
    }
}

// Whether every page of a picture's memory is the process's: written at least once.
bool inMemory(const QImage& image) {
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const auto first = uintptr_t(image.constBits());
    const uintptr_t begin = (first + page - 1) & ~(page - 1);
    const uintptr_t end = (first + uintptr_t(image.sizeInBytes())) & ~(page - 1);
    if (end <= begin)
        return true;
    std::vector<unsigned char> pages((end - begin) / page);
    if (mincore(reinterpret_cast<void*>(begin), end - begin, pages.data()) != 0)
        return false;
    return std::all_of(pages.begin(), pages.end(), [](unsigned char p) { return (p & 1) != 0; });
}

// A card opened in the turn its content arrives, or while its closed card is still being made a
// part a turn: the arrival's turn does not even lay it out; a later turn does, alone, and places
// its window at the card's size. The card stays clear while the rest of its
// layers are made a part a turn and its window's memory is written (every page of it the
// process's before the card shows); its pop-in starts once all of it is made, a bounded number of
// frames later. So does a card opened with its layers made but its window's memory not: opened
// and closed again before it showed, which stops the closed window's writing, then opened again.
// No frame shows a card partly made: from the first frame that shows it, with its content, no
// layer is drawn and the window keeps its memory.
TEST(OverlayControllerFirstCard, OpenedAsItsContentArrivesShowsOnceAllOfItIsMade) {
    struct Case {
        bool working;
        int turnsClosed;       // turns of the event loop between the arrival and the opening
        bool reopened = false; // closed at once, and opened again once its layers are made
        bool above = false;    // the text low on the screen: the card opens above it
    };
    // The pose each kind of card pops in from, the same however it was opened: scaled about the
    // badge of the window it shows in.
    std::map<std::pair<bool, bool>, QTransform> startPoses;
    for (const Case& c : {Case{false, 0}, Case{true, 0}, Case{false, 2}, Case{true, 2}, Case{false, 2, true},
                          Case{true, 2, true}, Case{false, 2, false, true}, Case{false, 0, false, true}}) {
        const bool working = c.working;
        SCOPED_TRACE(::testing::Message()
                     << (working ? "working" : "ready") << ", opened " << c.turnsClosed
                     << " turns after it arrived" << (c.reopened ? ", closed, reopened" : "")
                     << (c.above ? ", above the text" : ""));
        TextContext text = field(draft);
        if (c.above) {
            text.anchorRect = QRectF(400, 60, 200, 17);
            text.caretRect = QRectF(600, 60, 2, 17);
            text.elementFrame = QRectF(380, 40, 600, 60);
        }
        Overlay o;
        QCoreApplication::processEvents(); // the quiet after the start
        CardRootView& view = *o.c().cardView();
        CardContainer& container = *o.c().cardContainer();
        OverlayPanel& panel = *o.c().cardPanel();
        o.phase(SuggestionPhase::watching(text));
        o.advance(0.3);
        const quint64 before = view.layersDrawn(), laidOut = view.bodiesLaidOut();
        o.store.setPhase(working ? SuggestionPhase::analyzing(text)
                                 : SuggestionPhase::ready(suggestionFor(draft, rewrite, text)));
        if (c.turnsClosed == 0)
            o.store.setIsCardOpen(true);
        QCoreApplication::processEvents();
        EXPECT_EQ(view.layersDrawn(), before) << "the turn the content arrived drew layers";
        EXPECT_EQ(view.bodiesLaidOut(), laidOut) << "the turn the content arrived laid the body out";
        for (int turn = 0; turn < c.turnsClosed; ++turn)
            QCoreApplication::processEvents();
        if (c.turnsClosed > 0) {
            EXPECT_GT(view.layersDrawn(), before) << "the closed card's layers wait for its opening";
            ASSERT_TRUE(view.isPreparing()) << "all of the card was made before it opened";
            o.store.setIsCardOpen(true);
            QCoreApplication::processEvents();
        }
        if (c.reopened) {
            o.store.setIsCardOpen(false);
            o.advance(1);
            ASSERT_FALSE(panel.isOnScreen());
            ASSERT_FALSE(view.isPreparing());
            ASSERT_TRUE(panel.isMakingMemory()) << "the closed window's memory was all written";
            o.store.setIsCardOpen(true);
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(o.c().cardState(), CardPanelState::shown());
        ASSERT_TRUE(panel.isOnScreen());

        QBackingStore& store = *panel.backingStore();
        auto window = [&] { return *static_cast<QImage*>(store.paintDevice()); };
        auto opacity = [&] { return container.presentationPose(o.platform.clock().now()).opacity; };
        auto frame = [&] {
            o.platform.advance(1.0 / 60);
            FrameDriver::of(&container).frame();
            QCoreApplication::processEvents();
            // A clear card's window is left to the paints Qt makes of it.
            if (opacity() > 0)
                panel.repaint();
        };
        // Frames go by while the card is clear; the layers are made in more than one of them.
        int waited = 0, turnsDrawing = 0;
        const uchar* memory = nullptr;
        bool written = false;
        QTransform startPose;
        for (; opacity() <= 0 && waited < 60; ++waited) {
            startPose = container.presentationPose(o.platform.clock().now()).transform;
            const quint64 drawn = view.layersDrawn(), bodies = view.bodiesLaidOut();
            memory = window().constBits();
            written = inMemory(window());
            frame();
            turnsDrawing += view.layersDrawn() != drawn;
            EXPECT_FALSE(view.bodiesLaidOut() != bodies && view.layersDrawn() != drawn)
                << "frame " << waited << " laid the body out and drew layers";
        }
        EXPECT_EQ(view.bodiesLaidOut(), laidOut + 1) << "the body was not laid out once";
        const auto kind = std::pair{working, c.above};
        if (!startPoses.count(kind))
            startPoses[kind] = startPose;
        EXPECT_EQ(startPose, startPoses[kind]) << "the pop-in starts from elsewhere";
        EXPECT_EQ(o.c().card().placement(), c.above ? CardPlacement::above : CardPlacement::below);
        if (c.reopened)
            EXPECT_EQ(turnsDrawing, 0) << "its layers were made while it was closed";
        else
            EXPECT_GE(turnsDrawing, 2);
        // At most twelve frames clear, then the frame its pop-in starts in (still clear): the body
        // laid out in the turn after the arrival, the background made in four turns, the other
        // layers in as few as their pixels allow and the window's memory in two.
        EXPECT_LE(waited, 14) << "the card waited longer than twelve frames";
        ASSERT_GT(opacity(), 0);
        EXPECT_FALSE(view.isPreparing());
        EXPECT_TRUE(written) << "the window's memory was first written by the frame that shows the card";
        ASSERT_TRUE(o.c().card().content());
        EXPECT_EQ(o.c().card().content()->kind(),
                  working ? CardContent::Kind::analyzing : CardContent::Kind::ready);

        // From the first frame that shows it, the card is whole: nothing is drawn into a layer
        // and the window keeps the memory it had before that frame.
        const quint64 drawn = view.layersDrawn();
        const QSize size = store.size();
        for (int k = 0; k < 40; ++k)
            frame();
        EXPECT_EQ(view.layersDrawn(), drawn) << "a frame of the pop-in drew a layer";
        EXPECT_EQ(store.size(), size);
        EXPECT_EQ(window().constBits(), memory) << "a frame of the pop-in made the window's memory";
        EXPECT_DOUBLE_EQ(opacity(), 1);
    }
}

// Where the panels go.
TEST(OverlayControllerPlacement, BadgeAfterTheCaretAndCardBelowIt) {
    Overlay o;
    watching(o, draft);
    o.advance(0.3);
    // Caret (600, 500, 2, 17): the badge 8 points after it, hanging from the line's top, clear of
    // the line above.
    EXPECT_EQ(o.c().badgeRect(), QRectF(610, 491, 26, 26));
    const QRectF panel = o.c().indicatorPanel()->frame();
    EXPECT_EQ(panel, QRectF(600, 479, 46, 48));
    EXPECT_EQ(o.c().indicator().badgeOffset(), QPointF(10, 10));

    o.store.setIsCardOpen(true);
    o.phase(SuggestionPhase::ready(suggestionFor(draft, rewrite, field(draft))));
    o.advance(0.5);
    const QRectF card = o.c().cardPanel()->frame();
    // The card's left edge at the line's start, its top 8 points below the badge and the line.
    EXPECT_EQ(card.x() + 26, 400);
    EXPECT_EQ(card.y() + card.height() - 16, 491 - 8);
    EXPECT_EQ(o.c().card().placement(), CardPlacement::below);
    EXPECT_EQ(card.height(), o.c().card().size.height() + 50);
}

// The card above the caret (no room below it): the panel takes the pointer on the card, which
// hugs the panel's foot, whatever size the panel had before.
TEST(OverlayControllerPlacement, CardAboveTheCaretTakesThePointerWhereItIs) {
    Overlay o;
    TextContext low = field(draft);
    low.anchorRect = QRectF(400, 60, 200, 17);
    low.caretRect = QRectF(600, 60, 2, 17);
    low.elementFrame = QRectF(380, 40, 600, 60);
    o.phase(SuggestionPhase::watching(low));
    o.advance(0.3);
    o.store.setIsCardOpen(true);
    o.phase(SuggestionPhase::ready(suggestionFor(draft, rewrite, low)));
    o.advance(0.5);
    ASSERT_EQ(o.c().card().placement(), CardPlacement::above);
    auto expectOnTheCard = [&](const char* when) {
        OverlayPanel& panel = *o.c().cardPanel();
        const QSizeF card = o.c().cardView()->cardSize();
        const double height = panel.frame().height();
        EXPECT_EQ(panel.inputRegion(),
                  QRegion(QRectF(26, height - 34 - card.height(), 400, card.height()).toAlignedRect()))
            << when;
    };
    expectOnTheCard("shown");
    // The clean text is shorter: the card shrinks, the panel keeps its height a while, then follows.
    o.store.setIsCardOpen(true);
    o.c().card().setDiffStyle(DiffText::Style::revisedOnly);
    o.advance(0.1);
    expectOnTheCard("shrunk");
    o.advance(0.6);
    expectOnTheCard("panel shrunk");
}

// The card grows out of the badge: its first pose scales about the badge's centre.
TEST(OverlayControllerPlacement, CardGrowsOutOfTheBadge) {
    Overlay o;
    watching(o, draft);
    o.advance(0.3);
    o.store.setIsCardOpen(true);
    o.phase(SuggestionPhase::ready(suggestionFor(draft, rewrite, field(draft))));
    const QRectF frame = o.c().cardPanel()->frame();
    const QPointF origin = o.c().cardScaleOrigin();
    // The badge's centre in the container (y down), and where the first pose puts it: 6 points
    // towards the badge, the card being below.
    const QPointF pivot(origin.x(), frame.height() - origin.y());
    const QPointF start =
        o.c().cardContainer()->presentationPose(o.platform.clock().now()).transform.map(pivot);
    EXPECT_NEAR(start.x(), pivot.x(), 0.01);
    EXPECT_NEAR(start.y(), pivot.y() - 6, 0.01);
}

// After an accept, nothing the badge shows covers text of the field: not the caret's line up to
// the caret, and none of the lines above it (the field above the caret line's top), at any frame
// of the applied check with its rings, glow and words-saved tag, nor of the first-use tip that
// follows; the tag stays beside the badge and on the screen.
TEST(OverlayControllerPlacement, AppliedCheckAndTipKeepClearOfTheLines) {
    struct Row {
        const char* name;
        QRectF line;  // the caret's line: its text from the left edge to the caret
        QRectF field; // the field holding it and lines above it
        bool reduceMotion = false;
        bool composited = true;
    };
    const Row rows[] = {
        {"after the line's end", QRectF(400, 500, 200, 17), QRectF(380, 440, 600, 137)},
        {"a line near the screen's right edge", QRectF(1220, 500, 200, 17), QRectF(1000, 440, 430, 137)},
        {"a line ending at the field's right edge", QRectF(400, 500, 570, 17), QRectF(380, 440, 600, 137)},
        {"a line as high as the tag", QRectF(400, 500, 200, 24), QRectF(380, 440, 600, 137)},
        {"a tall caret", QRectF(400, 500, 200, 50), QRectF(380, 440, 600, 137)},
        {"under reduce motion", QRectF(400, 500, 200, 17), QRectF(380, 440, 600, 137), true},
        {"without a compositing manager", QRectF(400, 500, 200, 17), QRectF(380, 440, 600, 137), false,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Overlay o;
        o.platform.scripted().appearance().setReduceMotion(row.reduceMotion);
        o.platform.scripted().screens().setComposited(row.composited);
        TextContext context = field(rewrite);
        context.anchorRect = QRectF(row.line.x(), row.line.y(), row.line.width() - 2, row.line.height());
        context.caretRect = QRectF(row.line.right() - 2, row.line.y(), 2, row.line.height());
        context.elementFrame = row.field;
        const QRectF text = row.line;
        const QRectF above(row.field.left(), row.line.bottom(), row.field.width(),
                           row.field.bottom() - row.line.bottom());
        const QRectF screen(0, 0, 1440, 900);
        // The points the view draws on (in screen space, y up) inside `area`.
        auto drawnIn = [&](const QRectF& area) {
            const QRectF panel = o.c().indicatorPanel()->frame();
            const QImage image = o.c().indicatorView()->render(o.platform.clock().now(), 1);
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    count += qAlpha(image.pixel(x, y)) > 0 &&
                             area.contains(QPointF(panel.x() + x + 0.5, panel.bottom() - y - 0.5));
            return count;
        };
        o.phase(SuggestionPhase::applied(context, 12));
        o.store.setPendingTip(FirstUseTip::shortcut);
        int shown = 0;
        for (int frame = 0; frame < 120; ++frame) {
            o.advance(1.0 / 60);
            ASSERT_EQ(drawnIn(text), 0) << "over the caret's line at frame " << frame;
            ASSERT_EQ(drawnIn(above), 0) << "over the lines above at frame " << frame;
            const QRectF tag = o.c().indicatorView()->tagRect(o.platform.clock().now());
            if (tag.isEmpty())
                continue;
            ++shown;
            // In screen space, y up.
            const QRectF panel = o.c().indicatorPanel()->frame();
            const QRectF placed(panel.x() + tag.x(), panel.bottom() - tag.bottom(), tag.width(),
                                tag.height());
            ASSERT_TRUE(screen.contains(placed)) << "off the screen at frame " << frame;
            ASSERT_TRUE(QRectF(QPointF(), panel.size()).contains(tag)) << "cut off at frame " << frame;
        }
        EXPECT_GT(shown, 30) << "the tag showed";
        o.phase(SuggestionPhase::watching(context));
        ASSERT_EQ(o.c().indicator().state().which(), IndicatorState::Case::tip);
        for (int frame = 0; frame < 30; ++frame) {
            o.advance(1.0 / 60);
            ASSERT_EQ(drawnIn(above), 0) << "the tip over the lines above at frame " << frame;
        }
    }
}

// The badge stands where it is on the screen while its panel grows around it for the applied
// burst and shrinks again for the tip that follows: the panel's frame changes with the badge's
// place inside it, never sliding after it.
TEST(OverlayControllerPlacement, TheBadgeStandsStillWhileItsPanelChangesAroundIt) {
    Overlay o;
    o.phase(SuggestionPhase::watching(field(rewrite)));
    o.advance(0.3);
    const QRectF badge = o.c().badgeRect();
    auto shown = [&] {
        const QRectF panel = o.c().indicatorPanel()->frame();
        const QPointF offset = o.c().indicator().badgeOffset();
        return QRectF(panel.x() + offset.x(), panel.bottom() - offset.y() - 26, 26, 26);
    };
    ASSERT_EQ(shown(), badge);
    o.phase(SuggestionPhase::applied(field(rewrite), 4));
    o.store.setPendingTip(FirstUseTip::shortcut);
    for (int frame = 0; frame < 90; ++frame) {
        ASSERT_EQ(shown(), badge) << "applied, frame " << frame;
        o.advance(1.0 / 60);
    }
    o.phase(SuggestionPhase::watching(field(rewrite)));
    ASSERT_EQ(o.c().indicator().state().which(), IndicatorState::Case::tip);
    for (int frame = 0; frame < 60; ++frame) {
        ASSERT_EQ(shown(), badge) << "tip, frame " << frame;
        o.advance(1.0 / 60);
    }
}

// Without a compositing manager each panel is an opaque window that shows only what its view
// draws, and the card comes and goes without scaling or fading; with one, the panels are whole,
// translucent windows again, the badge still on screen.
TEST(OverlayControllerCompositing, UnblendedPanelsShowOnlyTheirDrawingAndStandStill) {
    Overlay o;
    o.platform.scripted().screens().setComposited(false);
    watching(o, draft);
    o.advance(0.3);
    o.store.setIsCardOpen(true);
    o.phase(SuggestionPhase::ready(suggestionFor(draft, rewrite, field(draft))));
    EXPECT_EQ(o.c().cardContainer()->presentationPose(o.platform.clock().now()).opacity, 1);
    EXPECT_TRUE(o.c().cardContainer()->presentationPose(o.platform.clock().now()).transform.isIdentity());
    o.advance(0.5);
    const auto now = o.platform.clock().now();
    OverlayPanel& badge = *o.c().indicatorPanel();
    OverlayPanel& card = *o.c().cardPanel();
    EXPECT_FALSE(o.c().cardView()->environment().translucent);
    EXPECT_FALSE(o.c().indicatorView()->environment().translucent);
    ASSERT_TRUE(badge.shape());
    ASSERT_TRUE(card.shape());
    EXPECT_EQ(*badge.shape(), o.c().indicatorView()->drawnRegion(badge.size(), now));
    EXPECT_EQ(*card.shape(), o.c().cardView()->drawnRegion(card.size(), now));
    EXPECT_EQ(card.shape()->boundingRect(), o.c().cardView()->cardRect(now).toAlignedRect());
    EXPECT_EQ(badge.windowHandle()->mask(), *badge.shape());
    EXPECT_FALSE(badge.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(card.testAttribute(Qt::WA_TranslucentBackground));

    o.store.setIsCardOpen(false);
    EXPECT_FALSE(o.cardOnScreen());

    o.platform.scripted().screens().setComposited(true);
    EXPECT_FALSE(badge.shape());
    EXPECT_TRUE(badge.windowHandle()->mask().isEmpty());
    EXPECT_TRUE(badge.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(o.indicatorOnScreen());
    EXPECT_TRUE(badge.isVisible());
    EXPECT_TRUE(o.c().indicatorView()->environment().translucent);
}

TEST(OverlayControllerPlacement, FollowsTheCaretWithAnEasedMove) {
    Overlay o;
    watching(o, draft);
    o.advance(0.3);
    const QPointF start = o.c().indicatorPanel()->frame().topLeft();
    TextContext moved = field(draft);
    moved.caretRect = QRectF(700, 500, 2, 17);
    o.phase(SuggestionPhase::watching(moved));
    o.platform.advance(0.06);
    // No display frame came in between: the move lands when its 0.12 s are up.
    EXPECT_EQ(o.c().indicatorPanel()->frame().x(), start.x());
    o.advance(0.1);
    EXPECT_EQ(o.c().indicatorPanel()->frame().topLeft(), start + QPointF(100, 0));
}

TEST(OverlayControllerPlacement, DisplayChangeMovesTheOverlay) {
    Overlay o;
    watching(o, draft);
    o.advance(0.3);
    // The visible frame shrinks to end left of the caret: the badge moves inside it.
    o.platform.scripted().screens().setScreens({{QRectF(0, 0, 620, 900), QRectF(0, 0, 620, 875)}});
    o.advance(0.3);
    EXPECT_LE(o.c().badgeRect().right(), 614);
}

} // namespace
} // namespace corvelle
