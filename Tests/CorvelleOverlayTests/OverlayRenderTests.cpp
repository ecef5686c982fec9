#include "CorvelleOverlay/CardView.h"
#include "CorvelleOverlay/IndicatorView.h"
#include "CorvelleOverlay/OverlaySamples.h"
#include "OverlayTestSupport.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

using testing::OverlayPlatform;

struct IndicatorCase {
    const char* name;
    IndicatorState state;
    bool expanded;
    bool cardPresented = false;
    bool settled = false;
};

TEST(IndicatorRender, EveryState) {
    OverlayPlatform platform;
    const std::vector<IndicatorCase> cases = {
        {"watching", IndicatorState::watching(), false},
        {"watching-pill", IndicatorState::watching(), true},
        {"analyzing", IndicatorState::analyzing(), true},
        {"streaming", IndicatorState::streaming(), false},
        {"ready", IndicatorState::ready(40), true},
        {"ready-card", IndicatorState::ready(40), false, true},
        {"tooLong", IndicatorState::tooLong(12345), true},
        {"applied", IndicatorState::applied(40), false},
        {"copied", IndicatorState::copied(), true},
        {"failed", IndicatorState::failed("Corvelle is busy. Try again in a moment."), true},
        {"tip", IndicatorState::tip(FirstUseTip::shortcut), true},
        {"polished", IndicatorState::polished(), true},
        {"polished-settled", IndicatorState::polished(), false, false, true},
    };
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        testing::ContactSheet sheet(appearance == Appearance::dark);
        for (const auto& c : cases) {
            IndicatorModel model;
            model.setState(c.state);
            model.setIsMessagePinned(c.expanded);
            model.setIsCardPresented(c.cardPresented);
            model.setPolishedSettled(c.settled);
            const bool applied = c.state.which() == IndicatorState::Case::applied;
            model.setBadgeOffset(applied ? QPointF(38, 50) : QPointF(10, 10));
            IndicatorRootView view(model, platform.clock());
            view.setEnvironment({appearance, true});
            const QSizeF content = view.targetContentSize();
            view.resize(int(content.width() + (applied ? 76 : 20)), int(content.height() + (applied ? 76 : 22)));
            const QImage image = view.render(platform.clock().now(), 2);
            testing::saveRender(image, std::string("indicator-") + c.name +
                                           (appearance == Appearance::dark ? "-dark" : "-light"));
            sheet.add(image, c.name);
        }
        sheet.save(appearance == Appearance::dark ? "sheet-indicator-dark" : "sheet-indicator-light", 3);
    }
}

const QString revisedSample = QStringLiteral(
    "Hi team, can we finalize the launch checklist by Thursday? That leaves time to fix any issues before "
    "Monday's release. QA still needs to sign off.");

TextContext mailContext(const QString& text) {
    TextContext context;
    context.appName = "Mail";
    context.bundleIdentifier = QStringLiteral("com.apple.mail");
    context.processIdentifier = 4242;
    context.text = text;
    context.textRange = {0, text.size()};
    context.anchorRect = QRectF(460, 540, 340, 17);
    return context;
}

Suggestion sampleSuggestion() {
    Suggestion suggestion;
    suggestion.context = mailContext(OverlaySamples::aiDraft());
    suggestion.original = OverlaySamples::aiDraft();
    suggestion.revised = revisedSample;
    suggestion.rationale = QStringLiteral("Led with the ask and cut the stock phrases that made it read as AI.");
    suggestion.tells = OverlaySamples::aiDraftTells();
    return suggestion;
}

// Distance between two colours, channel by channel, with the alpha they are drawn at.
int colourDistance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// Whether any pixel inside `area` (in points) is within `tolerance` of `colour`.
bool hasColourIn(const QImage& image, const QRectF& area, QColor colour, int tolerance = 12) {
    const double s = image.devicePixelRatio();
    const QRect pixels = QRectF(area.topLeft() * s, area.size() * s).toAlignedRect().intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (colourDistance(image.pixelColor(x, y), colour) <= tolerance)
                return true;
    return false;
}

QColor pixelAt(const QImage& image, QPointF point) {
    const double s = image.devicePixelRatio();
    return image.pixelColor(int(point.x() * s), int(point.y() * s));
}

struct CardCase {
    const char* name;
    std::optional<CardContent> content;
    bool applying = false;
    DiffText::Style style = DiffText::Style::inlined;
};

TEST(CardRender, EveryContentState) {
    OverlayPlatform platform;
    const Suggestion suggestion = sampleSuggestion();
    const OriginalText original{OverlaySamples::aiDraft(), WritingKind::message, OverlaySamples::aiDraftTells()};
    Suggestion longOne = suggestion;
    longOne.original = (OverlaySamples::aiDraft() + u' ').repeated(20).trimmed();
    longOne.revised = (revisedSample + u' ').repeated(30).trimmed();
    longOne.tells = {};
    const std::vector<CardCase> cases = {
        {"analyzing", CardContent::analyzing(original)},
        {"streaming", CardContent::streaming({original.text, WritingKind::message, {}},
                                             revisedSample.left(revisedSample.indexOf("That") - 1))},
        {"ready-changes", CardContent::ready(ReadySuggestion(suggestion))},
        {"ready-clean", CardContent::ready(ReadySuggestion(suggestion)), false, DiffText::Style::revisedOnly},
        {"applying", CardContent::ready(ReadySuggestion(suggestion)), true},
        {"ready-long", CardContent::ready(ReadySuggestion(longOne))},
    };
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        testing::ContactSheet sheet(appearance == Appearance::dark);
        const bool dark = appearance == Appearance::dark;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            CardModel model;
            model.setContent(c.content);
            model.setIsApplying(c.applying);
            model.setDiffStyle(c.style);
            CardRootView view(model, platform.clock());
            view.setEnvironment({appearance, true});
            const QImage image = view.renderCard(platform.clock().now(), 2);
            const QSizeF card = view.cardSize();
            // Size: 400 points wide inside the shadow margins, as tall as the card.
            EXPECT_EQ(image.width(), int((400 + 52) * 2));
            EXPECT_EQ(image.height(), int((card.height() + 50) * 2));
            EXPECT_GT(card.height(), 150);
            EXPECT_LE(model.bodyHeight, 340);
            // Pixels: the opaque snapshot surface beside the title, the accent of Accept when it
            // is active, the shadow's margin left transparent.
            const QColor surface = dark ? QColor::fromRgbF(0.165f, 0.165f, 0.18f) : QColor::fromRgbF(0.985f, 0.985f, 0.99f);
            EXPECT_LE(colourDistance(pixelAt(image, {26 + 300, 16 + 4}), surface), 12);
            EXPECT_EQ(pixelAt(image, {2, 2}).alpha(), 0);
            const QRectF accept = view.elementRect(CardRootView::Element::accept);
            const bool active = c.content->kind() == CardContent::Kind::ready;
            EXPECT_EQ(hasColourIn(image, accept.adjusted(2, 2, -2, -2), Theme::accent().resolved(appearance), 10), active);
            // The word diff marks insertions only where they are shown.
            const QRectF body = view.elementRect(CardRootView::Element::body);
            const bool insertions = c.content->kind() == CardContent::Kind::ready;
            EXPECT_EQ(hasColourIn(image, body, Theme::ins().resolved(appearance), 6), insertions);
            testing::saveRender(image, std::string("card-") + c.name + (dark ? "-dark" : "-light"));
            sheet.add(image, c.name);
        }
        sheet.save(dark ? "sheet-card-dark" : "sheet-card-light", 3);
    }
}

} // namespace
} // namespace corvelle
