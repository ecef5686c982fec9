#include "CorvelleAppUI/Onboarding/Components/OnboardingBlurSlideEffect.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingCard.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingKeycap.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingStepHeaderView.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingSuccessCheck.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingSwapView.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingSwitch.h"
#include "CorvelleAppUI/Onboarding/OnboardingEnvironment.h"
#include "CorvelleAppUI/Onboarding/OnboardingReadabilityBadge.h"
#include "CorvelleAppUI/Onboarding/OnboardingStepHeader.h"
#include "CorvelleAppUI/Onboarding/OnboardingWordsSavedBadge.h"
#include "CorvelleAppUI/Support/BrandButtonStyle.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleUIKit/Drawing.h"
#include "CorvelleUIKit/FrameDriver.h"
#include "CorvelleUIKit/PaintedView.h"
#include "KitTestSupport.h"
#include "Support/EventLoop.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace corvelle {
namespace {

using testing::keep;
using testing::near;
using testing::over;
using testing::pixelAt;

// How much of the image is not transparent: the sum of its alpha over the area, in pixels.
double coverage(const QImage& image, const QRect& area) {
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += image.pixelColor(x, y).alphaF();
    return sum;
}

// A solid block of colour, to see where a moving, fading widget is drawn.
class Block : public QWidget {
public:
    explicit Block(QColor color) : color_(color) { setFixedSize(60, 30); }
    void setColor(QColor color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};

class OnboardingComponentTest : public testing::KitTest {
protected:
    // `content` in a transparent window, `margin` points around it.
    QWidget* scene(QWidget* content, Appearance appearance = Appearance::light, int margin = 40) {
        QWidget* w = window(content, appearance, margin);
        WidgetSnapshot::sizeToFit(w);
        return w;
    }
};

TEST(OnboardingBadgeTexts, OneWordSavedIsSingular) {
    const struct {
        qsizetype before, after;
        const char* badge;
        const char* spoken;
    } cases[] = {
        {10, 9, "\u22121 word", "1 fewer word"},
        {10, 8, "\u22122 words", "2 fewer words"},
        {112, 100, "\u221212 words", "12 fewer words"},
    };
    for (const auto& c : cases) {
        const Readability readability(c.before, c.after);
        EXPECT_EQ(OnboardingWordsSavedBadge::text(readability.wordsSaved()), QString::fromUtf8(c.badge));
        EXPECT_EQ(OnboardingReadabilityBadge(readability).accessibilityLabel().section(", ", 0, 0), c.spoken);
    }
}

TEST_F(OnboardingComponentTest, RevealFloatsInAfterItsDelayFrameByFrameAndSettles) {
    auto* block = new Block(Qt::black);
    OnboardingBlurSlideEffect::reveal(block, 0.2, 14);
    QWidget* w = scene(block);
    const QRect area(block->x(), block->y(), block->width(), block->height());
    OnboardingBlurSlideEffect& effect = OnboardingBlurSlideEffect::on(block);
    EXPECT_FALSE(effect.isWaitingToReveal()); // shown by sizeToFit: the reveal started

    // Invisible through the delay, then fades in while rising and sharpening.
    EXPECT_EQ(coverage(WidgetSnapshot::render(w), area), 0);
    advance(0.19);
    EXPECT_EQ(coverage(WidgetSnapshot::render(w), area), 0);
    double previousOpacity = 0;
    double previousY = 14;
    for (int frame = 0; frame < 30; ++frame) {
        advance(1.0 / 60);
        const OnboardingBlurSlideModifier look = effect.value();
        EXPECT_GE(look.opacity, previousOpacity - 1e-9) << frame;
        EXPECT_LE(look.y, previousY + 1e-9) << frame;
        EXPECT_NEAR(look.blur, 8 * look.y / 14, 1e-9);
        previousOpacity = look.opacity;
        previousY = look.y;
    }
    EXPECT_GT(previousOpacity, 0.5);
    const QImage midway = WidgetSnapshot::render(w);
    EXPECT_GT(coverage(midway, area), 0);
    EXPECT_LT(coverage(midway, area), area.width() * area.height());

    advance(2);
    EXPECT_FALSE(effect.isAnimating());
    EXPECT_EQ(effect.value(), OnboardingBlurSlideModifier::identity());
    const QImage settled = WidgetSnapshot::render(w);
    EXPECT_EQ(coverage(settled, area), area.width() * area.height());
    EXPECT_EQ(coverage(settled, QRect(0, 0, w->width(), area.top())), 0); // nothing left above or blurred out
}

TEST_F(OnboardingComponentTest, RevealOnlyFadesUnderReduceMotionAndIsThereAtOnceInSnapshots) {
    auto* faded = new Block(Qt::black);
    OnboardingBlurSlideEffect::reveal(faded, 0, 14);
    QWidget* w = window(faded);
    EnvironmentScope::on(w).setReduceMotion(true);
    WidgetSnapshot::sizeToFit(w);
    advance(0.1);
    const OnboardingBlurSlideModifier look = OnboardingBlurSlideEffect::on(faded).value();
    EXPECT_GT(look.opacity, 0);
    EXPECT_LT(look.opacity, 1);
    EXPECT_EQ(look.y, 0);
    EXPECT_EQ(look.blur, 0);

    auto* still = new Block(Qt::black);
    OnboardingBlurSlideEffect::reveal(still, 0.5, 14);
    QWidget* snapshot = window(still);
    EnvironmentScope::on(snapshot).set(onboardingSnapshotMode, true);
    WidgetSnapshot::sizeToFit(snapshot);
    EXPECT_EQ(OnboardingBlurSlideEffect::on(still).value(), OnboardingBlurSlideModifier::identity());
    EXPECT_FALSE(OnboardingBlurSlideEffect::on(still).isAnimating());
}

// Under reduce motion a transition keeps only its fade; otherwise, and when merely still, it stays.
TEST(OnboardingBlurSlideModifiers, KeepOnlyTheirFadeUnderReduceMotion) {
    using M = OnboardingBlurSlideModifier;
    const struct {
        const char* name;
        M value;
        M reduced;
    } cases[] = {
        {"the usual swap", M::standard(), M::fade()},
        {"a rising message", {0, 40, 6, 0, 1}, M::fade()},
        {"a word that grows in", {0, 7, 7, 0, 0.85}, M::fade()},
        {"a half fade keeps its opacity", {3, 6, 8, 0.5, 0.9}, {0, 0, 0, 0.5, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.under(MotionPolicy{true, false}), c.reduced) << c.name;
        EXPECT_EQ(c.value.under(MotionPolicy{}), c.value) << c.name;
        EXPECT_EQ(c.value.under(MotionPolicy{false, true}), c.value) << c.name;
    }
}

TEST_F(OnboardingComponentTest, BlurSlideDrawsTheLiveWidgetMovedBlurredAndFaded) {
    auto* block = new Block(Qt::red);
    QWidget* w = scene(block);
    const QRect area = block->geometry();
    OnboardingBlurSlideEffect& effect = OnboardingBlurSlideEffect::on(block);
    effect.setValue({20, 0, 0, 0.5, 1});
    QImage image = WidgetSnapshot::render(w);
    EXPECT_EQ(pixelAt(image, area.topLeft() + QPointF(5, 15)).alpha(), 0); // moved 20 pt right
    EXPECT_NEAR(pixelAt(image, area.topRight() + QPointF(10, 15)).alphaF(), 0.5, 0.01);

    // The image is made from the widget as it is now: a change shows in the next frame.
    block->setColor(Qt::blue);
    image = WidgetSnapshot::render(w);
    EXPECT_EQ(pixelAt(image, area.topRight() + QPointF(10, 15)).blue(), 255);

    // Blurred, colour spreads past the edges and the middle stays nearly solid.
    effect.setValue({0, 0, 8, 1, 1});
    image = WidgetSnapshot::render(w);
    keep(image, "onboarding-blur-slide");
    EXPECT_GT(pixelAt(image, area.topLeft() + QPointF(-4, 15)).alpha(), 20);
    EXPECT_GT(pixelAt(image, area.center()).alpha(), 200);

    // Scaled about its centre: the corners stay clear.
    effect.setValue({0, 0, 0, 1, 0.5});
    image = WidgetSnapshot::render(w);
    EXPECT_EQ(pixelAt(image, area.topLeft() + QPointF(2, 2)).alpha(), 0);
    EXPECT_EQ(pixelAt(image, area.center()).blue(), 255);

    // Animated back to the identity along a curve, it draws straight through at the end.
    effect.animate({}, Curve::easeOut(0.3));
    advance(0.15);
    EXPECT_TRUE(effect.isAnimating());
    advance(0.2);
    EXPECT_EQ(effect.value(), OnboardingBlurSlideModifier::identity());
    image = WidgetSnapshot::render(w);
    EXPECT_EQ(coverage(image, area), area.width() * area.height());
}

// Sharp-edged stripes of colour: what a blur spreads and a stale picture would show.
class Stripes : public QWidget {
public:
    Stripes() { setFixedSize(120, 60); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const std::array colors{QColor(Qt::red), QColor(Qt::darkGreen), QColor(Qt::blue)};
        for (int k = 0; k < 12; ++k)
            painter.fillRect(QRect(k * 10, 0, 10, 60), colors[std::size_t(k) % colors.size()]);
    }
};

TEST_F(OnboardingComponentTest, AStillWidgetBlursFromItsKeptPictureAsTheLiveOneDoes) {
    auto* live = new Stripes;
    auto* still = new Stripes;
    QWidget* liveScene = scene(live);
    QWidget* stillScene = scene(still);
    OnboardingBlurSlideEffect::on(still).setStill(true);
    // Moved and faded, blurred a little (mixed into the sharp picture, its margin an odd and an
    // even number of points), a lot, then a little again: the kept picture stays sharp through
    // the mixes.
    const std::array<OnboardingBlurSlideModifier, 6> looks{{{3, 0, 0.2, 0.8, 1},
                                                            {0, 2, 3, 0.9, 0.98},
                                                            {2, 0, 4, 0.7, 1},
                                                            {0, 0, 9, 0.6, 0.96},
                                                            {0, 0, 16, 0.3, 0.96},
                                                            {4, 0, 2, 1, 1}}};
    for (const OnboardingBlurSlideModifier& look : looks) {
        OnboardingBlurSlideEffect::on(live).setValue(look);
        OnboardingBlurSlideEffect::on(still).setValue(look);
        // Compared premultiplied: a haze's faint edge is alike however its colour rounds.
        const QImage expected =
            WidgetSnapshot::render(liveScene).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage image =
            WidgetSnapshot::render(stillScene).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(image.size(), expected.size());
        int largest = 0;
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb a = image.pixel(x, y), b = expected.pixel(x, y);
                const int difference =
                    std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                largest = std::max(largest, difference);
                sum += difference;
            }
        // Blurred as far as the finest blurred picture shows, exactly; blurred further, made
        // from the half-resolution copy, within a few levels of the widget shrunk at once.
        const bool fine = look.blur <= 6;
        EXPECT_LE(largest, fine ? 0 : 16) << "blur " << look.blur;
        EXPECT_LE(sum / (image.width() * image.height()), fine ? 0 : 2.0) << "blur " << look.blur;
    }
}

// A page whose parts are still on their way in is mostly clear: only the part that holds anything
// is blurred, mixed and drawn, and it looks as the whole picture does (within the few levels a
// smooth drawing from another corner rounds differently): no haze cut short, no copy shifted, live
// or still, the part anywhere in the page.
TEST_F(OnboardingComponentTest, AMostlyClearWidgetLooksAsTheWholePictureDoes) {
    const auto page = [](QPoint at, bool still, bool whole) {
        auto root = std::make_unique<QWidget>();
        root->resize(500, 380);
        auto* page = new QWidget(root.get());
        page->setGeometry(40, 30, 400, 300);
        auto* stripes = new Stripes;
        stripes->setParent(page);
        stripes->move(at);
        OnboardingBlurSlideEffect& effect = OnboardingBlurSlideEffect::on(page);
        effect.setStill(still);
        // Something drawn around the widget (here nothing) takes the whole picture.
        if (whole)
            effect.setBackdrop([](QPainter&, const QRectF&) {}, 0);
        root->show();
        return std::pair{std::move(root), &effect};
    };
    for (const bool still : {false, true})
        for (const QPoint at : {QPoint(151, 110), QPoint(0, 0), QPoint(280, 240)}) {
            auto [held, heldEffect] = page(at, still, false);
            auto [whole, wholeEffect] = page(at, still, true);
            for (const double blur : {0.0, 3.0, 5.9, 9.0, 16.0}) {
                const OnboardingBlurSlideModifier look{0.3, 3.7, blur, 0.8, 0.97};
                heldEffect->setValue(look);
                wholeEffect->setValue(look);
                for (const double ratio : {1.0, 2.0}) {
                    const auto render = [ratio](QWidget& root) {
                        QImage image((QSizeF(root.size()) * ratio).toSize(),
                                     QImage::Format_ARGB32_Premultiplied);
                        image.setDevicePixelRatio(ratio);
                        image.fill(Qt::transparent);
                        root.render(&image);
                        return image;
                    };
                    const QImage image = render(*held), expected = render(*whole);
                    int largest = 0;
                    for (int y = 0; y < image.height(); ++y)
                        for (int x = 0; x < image.width() * 4; ++x)
                            largest = std::max(
                                largest, std::abs(image.constScanLine(y)[x] - expected.constScanLine(y)[x]));
                    EXPECT_LE(largest, 4) << (still ? "still" : "live") << ", stripes at " << at.x() << ","
                                          << at.y() << ", blur " << blur << ", ratio " << ratio;
                }
            }
        }
}

// A scene that plays for a second once started, on the window's frames: its colour goes from
// blue to red. It counts its paints.
class PlayingScene : public PaintedView {
public:
    PlayingScene() { setFixedSize(80, 30); }
    void play() {
        start_ = now();
        keepTicking();
    }
    int paints = 0;

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override {
        ++paints;
        const double t =
            start_ ? std::clamp(std::chrono::duration<double>(now - *start_).count(), 0.0, 1.0) : 0;
        painter.fillRect(rect(), QColor::fromRgbF(float(t), 0, float(1 - t)));
    }
    bool isAnimating(Clock::TimePoint now) const override {
        return start_ && now - *start_ < std::chrono::seconds(1);
    }

private:
    std::optional<Clock::TimePoint> start_;
};

// A revealing widget is drawn from its picture of the last frame while nothing in it changed;
// whatever changes inside shows in the next frame as if it were drawn anew.
TEST_F(OnboardingComponentTest, ARevealingWidgetsKeptPictureShowsEveryChangeInside) {
    struct Parts {
        ThemedLabel* label;
        PaintedButton* button;
        PlayingScene* scene;
    };
    const struct {
        const char* name;
        std::function<void(Parts&)> change;
    } cases[] = {
        {"a label's new text", [](Parts& parts) { parts.label->setText("Signed in"); }},
        {"a button under the pointer",
         [this](Parts& parts) {
             parts.button->setAttribute(Qt::WA_UnderMouse);
             QEnterEvent enter(QPointF(2, 2), QPointF(), QPointF());
             QCoreApplication::sendEvent(parts.button, &enter);
             advance(0.5);
             FrameDriver::of(parts.button).frame();
         }},
        {"a scene playing on the frames",
         [this](Parts& parts) {
             parts.scene->play();
             advance(0.25);
             FrameDriver::of(parts.scene).frame();
         }},
        {"a part hidden", [](Parts& parts) { parts.button->hide(); }},
        // Changes while hidden ask for no repaint: the window is drawn anew as it shows again.
        {"a label's new text while the window is hidden",
         [](Parts& parts) {
             parts.label->window()->hide();
             parts.label->setText("Signed in");
         }},
    };
    // Blurred a little (mixed into the sharp picture) and a lot.
    const std::array<OnboardingBlurSlideModifier, 2> looks{{{0, 3, 2, 0.9, 1}, {0, 6, 8, 0.7, 1}}};
    for (const auto& c : cases)
        for (const OnboardingBlurSlideModifier& look : looks) {
            auto* card = new QWidget;
            auto* layout = new QVBoxLayout(card);
            Parts parts{
                new ThemedLabel("Not signed in", ThemedLabel::systemFont(13)),
                new PaintedButton(ButtonLabel::text("Continue"),
                                  BrandButtonStyle(BrandButtonKind::primary, BrandButtonSize::regular)),
                new PlayingScene};
            layout->addWidget(parts.label);
            layout->addWidget(parts.button);
            layout->addWidget(parts.scene);
            QWidget* w = scene(card);
            OnboardingBlurSlideEffect::on(card).setValue(look);
            const QImage before = WidgetSnapshot::render(w);
            // Nothing inside changed: the effect's next frame draws nothing inside anew.
            const int paints = parts.scene->paints;
            OnboardingBlurSlideEffect::on(card).animate(look, Curve::easeOut(0.2));
            FrameDriver::of(card).frame();
            EXPECT_EQ(WidgetSnapshot::render(w), before) << c.name;
            EXPECT_EQ(parts.scene->paints, paints) << c.name;

            c.change(parts);
            const QImage image = WidgetSnapshot::render(w);
            EXPECT_NE(image, before) << c.name << " shows";
            // Drawn anew from nothing kept.
            QPixmapCache::clear();
            EXPECT_EQ(image, WidgetSnapshot::render(w)) << c.name << ", blur " << look.blur;
        }
}

// A part with a blur of its own is blurred or drawn sharp by the blur of what holds it: as that
// blur changes, what holds it draws it anew.
TEST_F(OnboardingComponentTest, APartBlurredInsideARevealingWidgetFollowsTheBlurAroundIt) {
    auto* card = new QWidget;
    auto* layout = new QVBoxLayout(card);
    auto* part = new Stripes;
    layout->addWidget(part);
    QWidget* w = scene(card);
    OnboardingBlurSlideEffect::on(part).setValue({0, 0, 3, 1, 1});
    OnboardingBlurSlideEffect& effect = OnboardingBlurSlideEffect::on(card);
    // Under a blur of 8 the part's own is lost in it; under 5 it is not.
    effect.setValue({0, 0, 8, 1, 1});
    WidgetSnapshot::render(w);
    effect.setValue({0, 0, 5, 1, 1});
    const QImage image = WidgetSnapshot::render(w);
    QPixmapCache::clear();
    EXPECT_EQ(image, WidgetSnapshot::render(w));
}

TEST_F(OnboardingComponentTest, ElevatedCardCastsItsShadowOutsideAndItFadesWithTheCard) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        auto* card = new OnboardingCard(16, true);
        card->setFixedSize(200, 80);
        auto* flat = new OnboardingCard(12, false);
        flat->setFixedSize(200, 80);
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setSpacing(60);
        layout->addWidget(card);
        layout->addWidget(flat);
        QWidget* w = window(column, appearance, 30, true);
        WidgetSnapshot::sizeToFit(w);
        const QColor paper = Theme::paper().resolved(appearance);
        QImage image = WidgetSnapshot::render(w);
        keep(image, std::string("onboarding-cards-") + (appearance == Appearance::dark ? "dark" : "light"));
        const QRect cardRect(card->mapTo(w, QPoint()), card->size());
        const QRect flatRect(flat->mapTo(w, QPoint()), flat->size());
        EXPECT_TRUE(near(pixelAt(image, cardRect.center()), Theme::card().resolved(appearance), 2));
        EXPECT_TRUE(near(pixelAt(image, QPointF(cardRect.center().x(), cardRect.top() + 0.5)),
                         over(Theme::cardRule().resolved(appearance), Theme::card().resolved(appearance)),
                         12));
        // Below the elevated card its shadow darkens the paper; below the flat one nothing does.
        const QColor underCard = pixelAt(image, QPointF(cardRect.center().x(), cardRect.bottom() + 8));
        EXPECT_LT(underCard.lightness(), paper.lightness())
            << (appearance == Appearance::dark ? "dark" : "light");
        EXPECT_TRUE(near(pixelAt(image, QPointF(flatRect.center().x(), flatRect.bottom() + 8)), paper, 1));

        // Faded out with its card.
        OnboardingBlurSlideEffect::on(card).setValue({0, 0, 0, 0, 1});
        image = WidgetSnapshot::render(w);
        EXPECT_TRUE(near(pixelAt(image, QPointF(cardRect.center().x(), cardRect.bottom() + 8)), paper, 1));
        EXPECT_TRUE(near(pixelAt(image, cardRect.center()), paper, 1));
    }
}

TEST_F(OnboardingComponentTest, SwapViewLetsTheOldViewLeaveWhileTheNewOneEnters) {
    auto* place = new OnboardingSwapView;
    auto* first = new Block(Qt::red);
    place->swap(first, OnboardingBlurSlideModifier::standard(), OnboardingBlurSlideModifier::standard(),
                Curve::springy(Theme::gentle), false);
    QWidget* w = scene(place);
    EXPECT_EQ(place->current(), first);
    EXPECT_EQ(place->size(), QSize(60, 30));

    QPointer<QWidget> old(first);
    auto* second = new Block(Qt::blue);
    place->swap(second, OnboardingBlurSlideModifier::standard(), OnboardingBlurSlideModifier::standard(),
                Curve::easeOut(0.4), true);
    EXPECT_EQ(place->current(), second);
    ASSERT_EQ(place->leaving().size(), 1u);
    EXPECT_EQ(old->geometry(), second->geometry()); // leaves from where it stood
    EXPECT_TRUE(old->testAttribute(Qt::WA_TransparentForMouseEvents));
    advance(0.2);
    const OnboardingBlurSlideModifier leaving = OnboardingBlurSlideEffect::on(old).value();
    const OnboardingBlurSlideModifier entering = OnboardingBlurSlideEffect::on(second).value();
    EXPECT_GT(leaving.y, 0);
    EXPECT_LT(leaving.opacity, 1);
    EXPECT_GT(entering.opacity, 0);
    EXPECT_LT(entering.y, 6);
    const QImage middle = WidgetSnapshot::render(w);
    const QColor mixed = pixelAt(middle, second->mapTo(w, QPoint(30, 15)));
    EXPECT_GT(mixed.red(), 0);
    EXPECT_GT(mixed.blue(), 0);
    advance(0.25);
    EXPECT_TRUE(old.isNull()); // gone once it has left
    EXPECT_TRUE(place->leaving().empty());
    EXPECT_EQ(OnboardingBlurSlideEffect::on(second).value(), OnboardingBlurSlideModifier::identity());
}

TEST_F(OnboardingComponentTest, SwappingOutTheFocusedViewHandsTheFocusToTheEnclosingView) {
    // A page that takes the focus, holding the place and a control after it (the bar's Back).
    auto* page = new QWidget;
    page->setFocusPolicy(Qt::ClickFocus);
    auto* column = new QVBoxLayout(page);
    auto* place = new OnboardingSwapView;
    column->addWidget(place);
    auto* after = new QPushButton("Back");
    column->addWidget(after);
    QWidget* w = scene(page);
    w->show();
    QApplication::setActiveWindow(w);
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated);
        auto* card = new QWidget;
        auto* button = new QPushButton("Sign in", card);
        button->setFocusPolicy(Qt::StrongFocus);
        place->swap(card, OnboardingBlurSlideModifier::standard(), OnboardingBlurSlideModifier::standard(),
                    Curve::easeOut(0.3), false);
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        place->swap(new Block(Qt::blue), OnboardingBlurSlideModifier::standard(),
                    OnboardingBlurSlideModifier::standard(), Curve::easeOut(0.3), animated);
        advance(1);
        EXPECT_TRUE(page->hasFocus())
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "none");
        EXPECT_FALSE(after->hasFocus());
    }
}

TEST_F(OnboardingComponentTest, HeaderWrapsItsSubtitleAndNamesItselfByTitle) {
    auto* header = new OnboardingStepHeaderView(
        {"Setup · 1 of 3", "Let Corvelle read what you’re writing",
         QString("Linux desktops keep the text on screen to themselves until accessibility is switched on. ")
             .repeated(3),
         Qt::AlignLeading});
    auto* bare = new OnboardingStepHeaderView({"Setup · 2 of 3", "Sign in", std::nullopt, Qt::AlignHCenter});
    EXPECT_GT(header->heightForWidth(400), header->heightForWidth(700));
    EXPECT_LT(bare->heightForWidth(400), header->heightForWidth(700));
    EXPECT_EQ(bare->heightForWidth(400), bare->heightForWidth(700));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(header);
    EXPECT_EQ(accessible->role(), QAccessible::Heading);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Let Corvelle read what you’re writing");
    EXPECT_TRUE(accessible->text(QAccessible::Description).startsWith("Setup · 1 of 3. Linux desktops"));
    delete header;
    delete bare;
}

// A header's title drawn ahead on a helper thread lands on the same pixels as the title drawn in
// place, leading or centred, at one and two pixels a point, in both looks.
TEST_F(OnboardingComponentTest, HeaderTitleDrawnAheadGivesTheSamePixels) {
    struct Case {
        Qt::AlignmentFlag alignment;
        double scale;
        Appearance appearance;
        double width;
        bool smooth; // as a view's painter draws, and the pictures it keeps
    };
    for (const Case c : {Case{Qt::AlignLeading, 2, Appearance::light, 748, false},
                         Case{Qt::AlignHCenter, 1, Appearance::dark, 600, true},
                         Case{Qt::AlignHCenter, 2, Appearance::dark, 531, true}}) {
        const OnboardingStepHeader header{"Try it", "Watch it fix a real message",
                                          "Type, then press the keys.", c.alignment};
        const QRectF rect(56, 14, c.width, header.height(c.width));
        // As a header's kept picture draws it: transparent, on whole pixels, antialiased.
        auto draw = [&] {
            const QRectF area = rect.adjusted(-4, -4, 4, 4);
            QImage image((area.size() * c.scale).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.scale);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, c.smooth);
            painter.translate(-area.topLeft());
            header.paint(painter, rect, c.appearance);
            return image;
        };
        const QImage direct = draw();
        header.drawTitleAhead(c.width, c.appearance, c.scale);
        ASSERT_TRUE(
            testing::waitUntil([&] { return header.hasTitlePicture(c.width, c.appearance, c.scale); }));
        const quint64 blended = OnboardingStepHeader::titlePicturesBlended();
        const QImage ahead = draw();
        EXPECT_EQ(OnboardingStepHeader::titlePicturesBlended(), blended + 1);
        EXPECT_TRUE(ahead == direct) << "alignment " << int(c.alignment) << " scale " << c.scale;
    }
}

TEST_F(OnboardingComponentTest, SwitchReportsTheWishShowsTheValueAndSlidesWithTheSnappySpring) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        auto* toggle = new OnboardingSwitch("Polish Cursor");
        QWidget* w = window(toggle, appearance, 8, true);
        WidgetSnapshot::sizeToFit(w);
        EXPECT_EQ(toggle->size(), QSize(40, 24));
        std::vector<bool> wishes;
        QObject::connect(toggle, &OnboardingSwitch::toggled, [&](bool on) { wishes.push_back(on); });

        const QPointF middle(20, 12);
        QMouseEvent down(QEvent::MouseButtonPress, middle, toggle->mapToGlobal(middle), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QMouseEvent up(QEvent::MouseButtonRelease, middle, toggle->mapToGlobal(middle), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(toggle, &down);
        QCoreApplication::sendEvent(toggle, &up);
        EXPECT_EQ(wishes, std::vector<bool>{true});
        EXPECT_FALSE(toggle->isOn()); // the owner decides what it shows

        const QColor paper = Theme::paper().resolved(appearance);
        QImage image = WidgetSnapshot::render(w);
        const QPointF trackEnd = toggle->geometry().topLeft() + QPointF(34, 12);
        EXPECT_TRUE(
            near(pixelAt(image, trackEnd), over(OnboardingSwitch::trackColor(false, appearance), paper), 3));

        toggle->setOn(true);
        advance(0.1);
        const double midway = toggle->position(platform.clock().now());
        EXPECT_GT(midway, 0.3);
        EXPECT_LT(midway, 1.2);
        advance(1);
        EXPECT_DOUBLE_EQ(toggle->position(platform.clock().now()), 1);
        image = WidgetSnapshot::render(w);
        keep(image,
             std::string("onboarding-switch-on-") + (appearance == Appearance::dark ? "dark" : "light"));
        EXPECT_TRUE(near(pixelAt(image, toggle->geometry().topLeft() + QPointF(6, 12)),
                         Theme::accent().resolved(appearance), 3));
        EXPECT_TRUE(near(pixelAt(image, toggle->geometry().topLeft() + QPointF(28, 12)), Qt::white, 3));

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(toggle);
        EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
        EXPECT_EQ(accessible->text(QAccessible::Name), "Polish Cursor");
        EXPECT_TRUE(accessible->state().checked);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(wishes, (std::vector<bool>{true, false}));

        // Disabled: half opacity, and nothing reaches the owner.
        toggle->setEnabled(false);
        toggle->trigger();
        EXPECT_EQ(wishes.size(), 2u);
        image = WidgetSnapshot::render(w);
        EXPECT_TRUE(
            near(pixelAt(image, toggle->geometry().topLeft() + QPointF(6, 12)),
                 over(Drawing::withAlpha(Theme::accent().resolved(appearance), 0.5),
                      over(Drawing::withAlpha(OnboardingSwitch::trackColor(false, appearance), 0.5), paper)),
                 3));
    }
}

TEST_F(OnboardingComponentTest, CheckShapeAndSuccessCheckDrawInOrder) {
    const QPainterPath check = OnboardingCheckShape::path(QRectF(0, 0, 42, 32));
    ASSERT_EQ(check.elementCount(), 3);
    EXPECT_NEAR(check.elementAt(0).x, 0, 1e-9);
    EXPECT_NEAR(check.elementAt(0).y, 17.6, 1e-9);
    EXPECT_NEAR(check.elementAt(1).x, 15.12, 1e-9);
    EXPECT_NEAR(check.elementAt(1).y, 32, 1e-9);
    EXPECT_NEAR(check.elementAt(2).x, 42, 1e-9);
    EXPECT_NEAR(check.elementAt(2).y, 0, 1e-9);

    // Made shown: complete, nothing to animate.
    const Clock::TimePoint start = platform.clock().now();
    const OnboardingSuccessCheck complete(true);
    EXPECT_FALSE(complete.isAnimating(start));
    EXPECT_EQ(complete.ringAmount(start), 1);
    EXPECT_EQ(complete.checkAmount(start), 1);

    // Shown later: the ring runs first, the check follows it, the pop overshoots a little.
    OnboardingSuccessCheck mark;
    mark.setShown(true, start);
    const auto at = [&](double s) { return start + seconds(s); };
    EXPECT_EQ(mark.checkAmount(at(0.3)), 0);
    EXPECT_GT(mark.ringAmount(at(0.3)), 0.5);
    EXPECT_LT(mark.ringAmount(at(0.3)), 1);
    EXPECT_EQ(mark.ringAmount(at(0.5)), 1);
    EXPECT_GT(mark.checkAmount(at(0.5)), 0);
    EXPECT_EQ(mark.checkAmount(at(0.7)), 1);
    double most = 0;
    for (double s = 0; s < 1.5; s += 1.0 / 60)
        most = std::max(most, mark.springAmount(at(s)));
    EXPECT_GT(most, 1.01);
    EXPECT_FALSE(mark.isAnimating(at(3)));

    // Drawn: the check's stroke is Theme.good at the end; before the check starts its place is bare.
    const auto render = [&](const OnboardingSuccessCheck& shown, double s) {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        shown.paint(painter, QPointF(50, 50), 76, Appearance::light, at(s));
        return image;
    };
    const QPointF checkCorner =
        QPointF(50 - 76 * 0.21 + 0.36 * 76 * 0.42, 50 + 76 * 0.16); // the check's bottom
    EXPECT_TRUE(near(render(mark, 3).pixelColor(checkCorner.toPoint()), Theme::good().light, 8));
    EXPECT_LT(render(mark, 0.2).pixelColor(checkCorner.toPoint()).alpha(), 60);
    EXPECT_TRUE(near(render(mark, 3).pixelColor(50, 50 - 38), Theme::good().light, 30)); // top of the ring
}

TEST_F(OnboardingComponentTest, KeycapsGrowToTheirLabelAndShowTheirLowerEdge) {
    EXPECT_EQ(OnboardingKeycap::minWidth("esc"), 44);
    EXPECT_EQ(OnboardingKeycap::minWidth("P"), 26);
    EXPECT_EQ(OnboardingKeycap::minWidth(QString::fromUtf8("\u2318")), 26);
    EXPECT_EQ(OnboardingKeycap::minWidth(QString::fromUtf8("e\u0301")), 26); // one perceived character
    EXPECT_EQ(OnboardingKeycap::minWidth("Ctrl"), 44);
    EXPECT_EQ(OnboardingKeycap::size("P", 26), QSizeF(26, 24));
    const QSizeF wide = OnboardingKeycap::size("Backspace", 26);
    EXPECT_GT(wide.width(), 44);
    EXPECT_EQ(wide.width(),
              std::ceil(QFontMetricsF(OnboardingKeycap::font()).horizontalAdvance("Backspace")) + 14);

    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
        const QColor paper = Theme::paper().resolved(appearance);
        image.fill(paper);
        QPainter painter(&image);
        OnboardingKeycap::paint(painter, QRectF(10, 5, 40, 24), "esc", appearance);
        painter.end();
        const QColor edge = image.pixelColor(30, 29); // the 1.5 pt below the cap
        const double alpha = appearance == Appearance::dark ? 0.5 : 0.12;
        EXPECT_TRUE(near(edge, over(QColor::fromRgbF(0, 0, 0, float(alpha)), paper), 4));
        EXPECT_TRUE(near(image.pixelColor(14, 17), Theme::card().resolved(appearance), 2));
    }
}

} // namespace
} // namespace corvelle
