/*
 * Draws a fixed list of overlay scenes (cards, pill stacks, agent reviews) as still pictures and
 * hands them to writeScenes. scenes() builds the models and views once; picture() then asks a
 * scene for its layout in one appearance and paints the pieces at their origins over a flat
 * backdrop. layout() has to run before painting or measuring, because it switches the views'
 * appearance and gives them their size. drawnRegions() goes the same way but returns where the
 * views draw, in points of the padded picture.
 */
#include "CorvelleOverlay/OverlaySnapshots.h"

#include "CorvelleOverlay/AgentReviewCard.h"
#include "CorvelleOverlay/CardView.h"
#include "CorvelleOverlay/IndicatorView.h"
#include "CorvelleOverlay/OverlaySamples.h"
#include "CorvellePlatform/Platform.h"
#include "CorvellePlatform/Snapshot/SnapshotFiles.h"
#include "CorvellePlatform/Snapshot/SnapshotWriter.h"

#include <QDir>
#include <QPainter>
#include <cmath>
#include <memory>
#include <vector>

namespace corvelle::OverlaySnapshots {

namespace {

// Room around every scene, in points, on a flat backdrop; pictures are drawn at twice the points.
constexpr double padTop = 20, padLeading = 28, padBottom = 36, padTrailing = 28;
constexpr double scale = 2;
constexpr double pillSpacing = 18;

// Binding a reference at namespace scope works whatever order the files are initialized in, since
// aiRevision() builds its string on the first call. aiRationale below relies on the same.
const QString& revision = OverlaySamples::aiRevision();
const QString plainDraft = QStringLiteral(
    "Hi team, I think we should probably try to get the launch checklist done by Thursday if we can, because "
    "otherwise we might not have enough time to fix any issues before the release on Monday.");
const QString plainRevision = QStringLiteral(
    "Hi team, can we finish the launch checklist by Thursday? That leaves time to fix any issues before "
    "Monday's release.");
const QString& aiRationale = OverlaySamples::aiRationale();
const QString busyMessage = QStringLiteral("Corvelle is busy. Try again in a moment.");
const QString longFailure =
    QStringLiteral("A much longer failure message that will certainly be truncated by the pill width");

// The separator is two characters long, and longTells() counts them in its step from paragraph to
// paragraph; the two have to change together.
QString fiveParagraphs(const QString& text) {
    return QStringList(5, text).join(QStringLiteral("\n\n"));
}

TextContext sampleContext(const QString& text) {
    TextContext context;
    context.appName = QStringLiteral("Mail");
    context.processIdentifier = 1;
    context.text = text;
    context.textRange = {0, text.size()};
    context.anchorRect = QRectF(0, 0, 100, 17);
    return context;
}

// The context's text is the original itself, so both hold the same string. The tells are ranges of
// `original` and must have been found in exactly that text.
Suggestion suggestion(const QString& original, const QString& revised, const QString& rationale,
                      QList<TextRange> tells) {
    Suggestion s;
    s.context = sampleContext(original);
    s.original = original;
    s.revised = revised;
    s.rationale = rationale;
    s.tells = std::move(tells);
    return s;
}

Suggestion aiDraftSuggestion() {
    return suggestion(OverlaySamples::aiDraft(), revision, aiRationale, OverlaySamples::aiDraftTells());
}

// The draft's tells in each of the five paragraphs, found in turn.
QList<TextRange> longTells() {
    QList<TextRange> tells;
    // One paragraph and the two line breaks after it: 361 + 2 = 363 characters. A tell at 9 in the
    // draft is therefore at 372 in the second paragraph and at 9 + 4 * 363 = 1461 in the fifth.
    const qsizetype paragraph = OverlaySamples::aiDraft().size() + 2;
    for (qsizetype k = 0; k < 5; ++k)
        for (const TextRange& range : OverlaySamples::aiDraftTells())
            tells.append({range.location + paragraph * k, range.length});
    return tells;
}

// Where the views of a scene stand in its content: each view's origin, and the content's size.
struct Layout {
    QSizeF size;
    // The views are borrowed from the scene that laid them out, so a Layout is good only while
    // that scene lives. An origin may be negative, which lets a view's margin reach into the
    // picture's padding.
    std::vector<std::pair<AnimatedRootView*, QPointF>> pieces;
};

// One scene: its models and views, made once and drawn in both appearances.
class Scene {
public:
    explicit Scene(QString name) : name_(std::move(name)) {}
    // The list owns its scenes through pointers to this base, so deleting one has to reach the
    // derived class and its views.
    virtual ~Scene() = default;
    const QString& name() const { return name_; }
    // Puts the views into the appearance (settled, still frames) and lays them out.
    virtual Layout layout(Appearance appearance) = 0;

private:
    QString name_;
};

class CardScene final : public Scene {
public:
    CardScene(QString name, CardContent content, DiffText::Style style, bool reduceMotion,
              std::optional<double> bodyMaxHeight, Clock& clock)
        : Scene(std::move(name)) {
        // The model is filled before the view is built on it, so the view starts from the finished
        // state. Without a height given, the model keeps its own body limit.
        model_.setContent(content);
        model_.setDiffStyle(style);
        model_.setReduceMotion(reduceMotion);
        if (bodyMaxHeight)
            model_.setBodyMaxHeight(*bodyMaxHeight);
        view_ = std::make_unique<CardRootView>(model_, clock);
    }

    Layout layout(Appearance appearance) override {
        view_->setEnvironment({appearance, true});
        const QSizeF card = view_->cardSize();
        // A widget has whole-number sizes, so the card with its margins is rounded up; rounding
        // down could cut off the last fraction of a point.
        view_->resize(int(std::ceil(card.width() + 2 * CardRootView::marginSide)),
                      int(std::ceil(card.height() + CardRootView::marginTop + CardRootView::marginBottom)));
        // The content is the card alone, without its margins. Shifting the view back by the
        // margins puts the card's corner at the content's origin, and what the view draws in the
        // margins falls on the padding around it.
        return {card, {{view_.get(), -QPointF(CardRootView::marginSide, CardRootView::marginTop)}}};
    }

private:
    // Declared before the view so that it is destroyed after it: the view is built on this model.
    CardModel model_;
    std::unique_ptr<CardRootView> view_;
};

class ReviewScene final : public Scene {
public:
    ReviewScene(QString name, const AgentReview& review, int queueCount, Clock& clock)
        : Scene(std::move(name)) {
        // The model's time is pinned to the instant review() counts from, so a review made with 42
        // seconds left shows the same in each run.
        model_.fixedNow = agentNow();
        model_.setReview(review);
        model_.setQueueCount(queueCount);
        view_ = std::make_unique<AgentReviewRootView>(model_, clock);
    }

    Layout layout(Appearance appearance) override {
        view_->setEnvironment({appearance, true});
        const QSizeF card = view_->cardSize();
        view_->resize(int(std::ceil(card.width() + 2 * AgentReviewRootView::marginSide)),
                      int(std::ceil(card.height() + AgentReviewRootView::marginTop +
                                    AgentReviewRootView::marginBottom)));
        // cardRect() is asked only now, after the resize, so that it answers for the view's final
        // size.
        return {card, {{view_.get(), -view_->cardRect().topLeft()}}};
    }

private:
    AgentReviewModel model_;
    std::unique_ptr<AgentReviewRootView> view_;
};

// The scene lists fill this by position, so the order of the fields matters: {state, true, false,
// false, true} is a hovered pill with its card presented. A new field belongs at the end, with a
// default.
struct Pill {
    IndicatorState state;
    bool hovering = false;
    bool growsLeading = false;
    bool pinned = false;
    bool cardPresented = false;
    bool polishedSettled = false;
};

// Pills one above the other, 18 points apart, aligned at their leading or trailing edges, with
// padding of the stack's own.
class PillStackScene final : public Scene {
public:
    PillStackScene(QString name, const std::vector<Pill>& pills, Qt::Alignment alignment, QMarginsF padding,
                   Clock& clock)
        : Scene(std::move(name)), alignment_(alignment), padding_(padding), clock_(clock) {
        for (const Pill& pill : pills) {
            auto model = std::make_unique<IndicatorModel>();
            model->setState(pill.state);
            model->setIsHovering(pill.hovering);
            model->setGrowsLeading(pill.growsLeading);
            model->setIsMessagePinned(pill.pinned);
            model->setIsCardPresented(pill.cardPresented);
            model->setPolishedSettled(pill.polishedSettled);
            // Moving the pointer into models_ afterwards leaves the model itself at its address,
            // so the view's reference to it stays good.
            views_.push_back(std::make_unique<IndicatorRootView>(*model, clock));
            models_.push_back(std::move(model));
        }
    }

    Layout layout(Appearance appearance) override {
        double width = 0;
        // The widest pill has to be known before the first one is placed, since trailing alignment
        // measures from it.
        for (const auto& view : views_) {
            view->setEnvironment({appearance, true});
            width = std::max(width, view->targetContentSize().width());
        }
        // Where each badge goes: a pill's words-saved tag rises above its badge, so the pill
        // stands that much lower, clear of the one above.
        std::vector<QPointF> offsets;
        double y = padding_.top();
        for (size_t k = 0; k < views_.size(); ++k) {
            IndicatorRootView& view = *views_[k];
            const QSizeF pill = view.targetContentSize();
            // Trailing alignment shifts a pill by what it lacks to the widest. With 40 of left
            // padding, a widest pill of 200 and this one 120 wide, left is 40 + 80 = 120 and its
            // right edge is 240, the same as the widest one's.
            const double left =
                padding_.left() + (alignment_.testFlag(Qt::AlignRight) ? width - pill.width() : 0);
            // A pill that grows leading keeps its badge's right edge where the offset says.
            const QPointF offset(
                models_[k]->growsLeading() ? left + pill.width() - IndicatorRootView::badgeSize : left, 0);
            // Measured with the badge at height 0, so that whatever is drawn above it has a
            // negative top: a region starting at -12 gives 12 points of extra room. Setting the
            // offset anew also clears the height left from the layout in the other appearance.
            models_[k]->setBadgeOffset(offset);
            const double above =
                std::max(0.0, -double(view.drawnRegion({}, clock_.now()).boundingRect().top()));
            y += above;
            offsets.push_back(offset + QPointF(0, y));
            y += pill.height() + pillSpacing;
        }
        // The loop adds a gap after each pill, the last included, so one gap is taken off again.
        // This counts on the stack having at least one pill.
        const QSizeF size(width + padding_.left() + padding_.right(), y - pillSpacing + padding_.bottom());
        Layout layout{size, {}};
        for (size_t k = 0; k < views_.size(); ++k) {
            // Only now is each pill's height in the stack known, so the measuring offset is
            // replaced by the final one. Every view covers the whole scene and places its pill by
            // this offset, which is why the pieces all stand at the origin.
            models_[k]->setBadgeOffset(offsets[k]);
            views_[k]->resize(int(std::ceil(size.width())), int(std::ceil(size.height())));
            layout.pieces.push_back({views_[k].get(), QPointF()});
        }
        return layout;
    }

private:
    Qt::Alignment alignment_;
    QMarginsF padding_;
    Clock& clock_;
    // Declared before views_, so the views are destroyed first and no view outlives its model.
    std::vector<std::unique_ptr<IndicatorModel>> models_;
    std::vector<std::unique_ptr<IndicatorRootView>> views_;
};

// The last value is an instant, not a duration: agentNow() plus the seconds left, so 42 becomes
// 00:00:42 on that day. The id is new on each call.
AgentReview review(AgentTool agent, const QString& connector, const QString& original,
                   const QString& polished, const QString& rationale, int secondsLeft) {
    return AgentReview{QUuid::createUuid(),
                       agent,
                       connector,
                       original,
                       polished,
                       rationale,
                       agentNow().addSecs(secondsLeft)};
}

// Builds every scene in the order the pictures are written. The scenes keep using `clock` after
// this returns, so it has to outlive the list.
std::vector<std::unique_ptr<Scene>> scenes(Clock& clock) {
    const Suggestion aiDraft = aiDraftSuggestion();
    // Taken from the same suggestion the ready cards show, so the number in the pills agrees with
    // them.
    const qsizetype saved = aiDraft.wordsSaved();
    const Suggestion plain =
        suggestion(plainDraft, plainRevision, QStringLiteral("Led with the ask and cut the hedging."), {});
    const Suggestion longOne = suggestion(fiveParagraphs(OverlaySamples::aiDraft()), fiveParagraphs(revision),
                                          QStringLiteral("Led with the ask."), longTells());
    const OriginalText draftOriginal{OverlaySamples::aiDraft(), WritingKind::message,
                                     OverlaySamples::aiDraftTells()};
    const CardContent readyDraft = CardContent::ready(ReadySuggestion(aiDraft));
    const CardContent readyLong = CardContent::ready(ReadySuggestion(longOne));
    using Style = DiffText::Style;

    std::vector<std::unique_ptr<Scene>> list;
    auto card = [&](const char* name, const CardContent& content, Style style, bool reduce = false,
                    std::optional<double> bodyMaxHeight = std::nullopt) {
        list.push_back(std::make_unique<CardScene>(QString::fromLatin1(name), content, style, reduce,
                                                   bodyMaxHeight, clock));
    };
    auto pills = [&](const char* name, const std::vector<Pill>& pills, Qt::Alignment alignment,
                     QMarginsF padding) {
        list.push_back(
            std::make_unique<PillStackScene>(QString::fromLatin1(name), pills, alignment, padding, clock));
    };

    card("card-analyzing", CardContent::analyzing(draftOriginal), Style::inlined);
    card("card-analyzing-plain", CardContent::analyzing({plainDraft, WritingKind::message, {}}),
         Style::inlined);
    // The first 70 characters end on a whole word, "...by Thursday? That leaves", a rewrite caught
    // partway through.
    card("card-streaming", CardContent::streaming(draftOriginal, revision.left(70)), Style::inlined);
    card("card-streaming-reduced", CardContent::streaming(draftOriginal, QString()), Style::inlined, true);
    card("card-ready-inline", readyDraft, Style::inlined);
    card("card-ready-clean", readyDraft, Style::revisedOnly);
    card("card-ready-noai", CardContent::ready(ReadySuggestion(plain)), Style::inlined);
    card("card-ready-long", readyLong, Style::inlined);
    // The same long content as the scene before, its body now limited to 140 points, so the two
    // pictures show the limit's effect.
    card("card-ready-long-capped", readyLong, Style::inlined, false, 140.0);

    // Margins run left, top, right, bottom, so this is room on the right only.
    const QMarginsF trailing40(0, 0, 40, 0);
    pills("pills",
          {
              {IndicatorState::ready(saved), true},
              {IndicatorState::ready(0), true},
              {IndicatorState::tooLong(1240), true},
              {IndicatorState::tooLong(1240)},
              {IndicatorState::failed(busyMessage), true},
              {IndicatorState::watching()},
          },
          Qt::AlignLeft, trailing40);
    pills("pills-more",
          {
              {IndicatorState::ready(saved), true, true},
              {IndicatorState::failed(busyMessage), false, true, true},
              {IndicatorState::ready(saved), true, false, false, true},
              {IndicatorState::polished(), true},
              {IndicatorState::polished(), false, false, false, false, true},
              {IndicatorState::analyzing(), true},
              {IndicatorState::streaming()},
              {IndicatorState::applied(14)},
              {IndicatorState::applied(0)},
              {IndicatorState::failed(longFailure), true},
          },
          Qt::AlignRight, QMarginsF(40, 40, 40, 0));

    list.push_back(std::make_unique<ReviewScene>(QStringLiteral("agent-review"),
                                                 review(AgentTool::claudeCode, QStringLiteral("Slack"),
                                                        OverlaySamples::aiDraft(), revision, aiRationale, 42),
                                                 3, clock));
    list.push_back(std::make_unique<ReviewScene>(
        QStringLiteral("agent-review-plain"),
        review(AgentTool::cursor, QStringLiteral("Gmail"), plainDraft, plainRevision, QString(), 8), 1,
        clock));

    pills("pills-results",
          {
              {IndicatorState::copied(), false, false, true},
              {IndicatorState::copied()},
              {IndicatorState::tip(FirstUseTip::shortcut), false, false, true},
              {IndicatorState::tip(FirstUseTip::promptMode), false, false, true},
              {IndicatorState::tip(FirstUseTip::totals), false, true, true},
          },
          Qt::AlignLeft, trailing40);
    return list;
}

// Returns a null image when the pixels can't be allocated; the caller gets it as it is.
QImage picture(Scene& scene, Appearance appearance, Clock::TimePoint now) {
    const Layout layout = scene.layout(appearance);
    const QSizeF points = layout.size + QSizeF(padLeading + padTrailing, padTop + padBottom);
    // A card of 400 by 200 points gets 56 points of padding each way, 456 by 256, and so a picture
    // of 912 by 512 pixels. Fractions round up so that no edge is lost.
    const QSize pixels(int(std::ceil(points.width() * scale)), int(std::ceil(points.height() * scale)));
    QImage image(pixels, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    // Set before the painter is opened, so that all drawing below is in points and comes out at
    // twice the pixels.
    image.setDevicePixelRatio(scale);
    const double white = appearance == Appearance::dark ? 0.11 : 0.9;
    // The format has no alpha, so the backdrop must be filled first; translucent parts of the
    // views blend onto it.
    image.fill(QColor::fromRgbF(float(white), float(white), float(white)));
    QPainter painter(&image);
    painter.translate(padLeading, padTop);
    for (const auto& [view, origin] : layout.pieces) {
        // Each origin counts from the content's corner. Without the restore, one piece's shift
        // would carry over to the next.
        painter.save();
        painter.translate(origin);
        view->paintAt(painter, now);
        painter.restore();
    }
    painter.end();
    return image;
}

} // namespace

// A fixed instant in place of the current time, in UTC so that the machine's time zone plays no
// part.
const QDateTime& agentNow() {
    static const QDateTime instant(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return instant;
}

// Answers one region per view of the named scene, in the order they are laid out; an unknown name
// gives an empty list.
std::vector<QRegion> drawnRegions(const QString& sceneName, bool dark) {
    const std::shared_ptr<Clock> clock = Platform::current().monotonic;
    const auto list = scenes(*clock);
    std::vector<QRegion> regions;
    for (const auto& scene : list) {
        if (scene->name() != sceneName)
            continue;
        const Layout layout = scene->layout(dark ? Appearance::dark : Appearance::light);
        // The same shift picture() applies, here rounded to whole points because a region holds
        // integers.
        for (const auto& [view, origin] : layout.pieces)
            regions.push_back(view->drawnRegion(view->size(), clock->now())
                                  .translated((origin + QPointF(padLeading, padTop)).toPoint()));
    }
    return regions;
}

QStringList render(const QString& folder) {
    const std::shared_ptr<Clock> clock = Platform::current().monotonic;
    const auto list = scenes(*clock);
    QStringList names;
    for (const auto& scene : list)
        names.append(scene->name());
    // The names and the list share one order, so index k finds the scene for its name. The
    // callback borrows the list and the clock from this function and can't be kept beyond the
    // call.
    return writeScenes(
        folder, names,
        [&](qsizetype k, bool dark) {
            return picture(*list[std::size_t(k)], dark ? Appearance::dark : Appearance::light, clock->now());
        },
        [](const QString&) { return QString::fromLatin1(renderErrorText); });
}

} // namespace corvelle::OverlaySnapshots
