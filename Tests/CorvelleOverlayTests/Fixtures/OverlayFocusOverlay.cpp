// The overlay on a real X display for the on-screen tests, driven line by line on standard input
// (root coordinates, top-left origin, throughout):
//   watch <x> <y>   the field's caret at that root position; answers "shown"
//   streaming       the first word of the rewrite streaming in, the card open; answers "shown"
//   ready           a ready suggestion with the card open; answers "shown"
//   review          an agent message waiting for review; answers "shown"
//   where           answers "badge <x> <y> <w> <h>"; with the card open "card …", "dismiss …" and
//                   "accept …";
//                   with a review shown "review …" (its panel) and "polished …" (Send polished);
//                   then "panels <indicator window> <card window> <review window>"
//   grab <x> <y> <w> <h> <file>   saves what the screen shows there as PNG; answers "grabbed"
//   frames <x> <y> <w> <h> <rows> <folder>   from now on the screen there is looked at after every
//                   request of this program that can change it (ScreenFrames), against what it
//                   shows now, text ink counted above the row `rows`; answers "framing"
//   caret <x> <y> <w> <h> <start>   the field's caret at that root rectangle, its line starting at
//                   x `start`; answers "shown"
//   accept <words> none|shortcut|totals   the road of one accepted suggestion: the card with a
//                   ready rewrite, accepted, applying, applied saving that many words, and 1.4 s
//                   later watching with that first-use tip; once all stands still, answers
//                   "accepted pictures <count> black <most> at <picture> covered <most> at
//                   <picture> ink <points of text ink looked at>"
//   applied <words> <x> <y> <w> <h> <file>   a rewrite applied, saving that many words; after every
//                   frame the badge paints, what the screen shows there is compared with what it
//                   showed before: answers "frames <count> black <most points turned black in a
//                   frame> at <that frame>" once the badge stands still, the worst frame saved
//                   as PNG
// It prints "request-now", "accept", "dismiss" and "chose original|polished" as the user's choices
// arrive,
// and quits at the end of input.
#include "CorvelleOverlay/AgentReviewPanel.h"
#include "CorvelleOverlay/OverlayController.h"
#include "CorvellePlatform/GuardedApplication.h"
#include "CorvellePlatform/MemoryUserDefaults.h"
#include "CorvellePlatform/Platform.h"
#include "ScreenFrames.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace corvelle;

namespace {
void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString rect(const char* name, const QRectF& r) {
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(name)
        .arg(qRound(r.x()))
        .arg(qRound(r.y()))
        .arg(qRound(r.width()))
        .arg(qRound(r.height()));
}

// Runs `after` once each paint event of the watched view has been handled (the frame is on screen
// then).
class AfterPaint : public QObject {
public:
    AfterPaint(QWidget* view, std::function<void()> after) : view_(view), after_(std::move(after)) {
        view_->installEventFilter(this);
    }
    ~AfterPaint() override {
        if (view_)
            view_->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, after_);
        return false;
    }

private:
    QPointer<QWidget> view_;
    std::function<void()> after_;
};

// Points black on screen (every channel under 40).
bool black(QRgb colour) {
    return std::max({qRed(colour), qGreen(colour), qBlue(colour)}) < 40;
}

QCoro::Task<> presentReview(AgentReviewStore& store) {
    AgentReview review;
    review.id = QUuid::createUuid();
    review.agent = AgentTool::claudeCode;
    review.connectorName = "Slack";
    review.original = "Hey all, I just wanted to let you know that the deploy is basically done now.";
    review.polished = "Heads up: the deploy is done.";
    review.rationale = "Tighter.";
    review.deadline = QDateTime::currentDateTimeUtc().addSecs(120);
    const AgentReviewChoice choice = co_await store.present(review);
    say(choice == AgentReviewChoice::polished   ? "chose polished"
        : choice == AgentReviewChoice::original ? "chose original"
                                                : "review timed out");
}
} // namespace

int main(int argc, char** argv) {
    GuardedApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    Platform platform = Platform::system();
    auto defaults = std::make_shared<MemoryUserDefaults>();
    platform.defaults = defaults;
    Platform::install(platform);
    const Platform& installed = Platform::current();
    SuggestionStore store;
    AppSettings settings(*defaults);
    store.setRequestNowHandler([] { say("request-now"); });
    store.setAcceptHandler([](const Suggestion&) { say("accept"); });
    store.setDismissHandler([](const std::optional<Suggestion>&) { say("dismiss"); });
    OverlayController overlay(store, settings, installed);
    overlay.start();
    AgentReviewStore reviews(*installed.boottime);
    AgentReviewPanelController reviewPanel(reviews, installed);
    reviewPanel.start();

    TextContext context;
    context.appName = "Field";
    context.processIdentifier = 4242;
    context.text = "Hello there, this is the text in the field";
    context.textRange = {0, context.text.size()};
    // The rewrite the card offers and the accept writes; the field's text stays, so that no phase
    // reads as typing.
    Suggestion suggestion;
    auto makeSuggestion = [&] {
        suggestion.context = context;
        suggestion.original = context.text;
        suggestion.revised = "Hello, here is the field's text";
        suggestion.rationale = "Shorter.";
    };
    auto placeCaret = [&](double x, double y) {
        // The caret's root position in screen space (y up), the line 17 points high ending there.
        const QRectF caret = installed.screens->fromNative(QRectF(x, y - 8, 2, 17));
        context.caretRect = caret;
        context.anchorRect = QRectF(caret.x() - 200, caret.y(), 200, 17);
    };
    // Answers once the fades and the card's entrance are over.
    auto settled = [](const char* answer) { QTimer::singleShot(700, [answer] { say(answer); }); };

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, count);
        while (pending.contains('\n')) {
            const QByteArray line = pending.left(pending.indexOf('\n')).trimmed();
            pending.remove(0, pending.indexOf('\n') + 1);
            const QList<QByteArray> words = line.split(' ');
            if (words.value(0) == "watch" && words.size() == 3) {
                placeCaret(words[1].toDouble(), words[2].toDouble());
                store.setPhase(SuggestionPhase::watching(context));
                settled("shown");
            } else if (words.value(0) == "streaming") {
                store.setIsCardOpen(true);
                store.setPhase(SuggestionPhase::streaming(context, "Hello"));
                settled("shown");
            } else if (words.value(0) == "ready") {
                makeSuggestion();
                store.setIsCardOpen(true);
                store.setPhase(SuggestionPhase::ready(suggestion));
                settled("shown");
            } else if (words.value(0) == "review") {
                presentReview(reviews);
                settled("shown");
            } else if (words.value(0) == "applied" && words.size() == 7) {
                const QRect area(words[2].toInt(), words[3].toInt(), words[4].toInt(), words[5].toInt());
                const QString file = QString::fromUtf8(words[6]);
                auto shot = [area] {
                    return QGuiApplication::primaryScreen()
                        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                        .toImage()
                        .convertToFormat(QImage::Format_RGB32);
                };
                struct Count {
                    QImage before;
                    int frames = 0, worst = -1, worstFrame = -1;
                };
                auto count = std::make_shared<Count>();
                count->before = shot();
                IndicatorRootView* view = overlay.indicatorView();
                auto watcher = std::make_shared<std::unique_ptr<AfterPaint>>();
                *watcher = std::make_unique<AfterPaint>(view, [&, count, watcher, view, shot, file] {
                    const QImage now = shot();
                    int turned = 0;
                    for (int y = 0; y < now.height(); ++y)
                        for (int x = 0; x < now.width(); ++x)
                            turned += black(now.pixel(x, y)) && !black(count->before.pixel(x, y));
                    if (turned > count->worst) {
                        count->worst = turned;
                        count->worstFrame = count->frames;
                        now.save(file);
                    }
                    ++count->frames;
                    if (view->isAnimating(installed.monotonic->now()))
                        return;
                    say(QStringLiteral("frames %1 black %2 at %3")
                            .arg(count->frames)
                            .arg(count->worst)
                            .arg(count->worstFrame));
                    // Let go of the watcher once this call is over.
                    QTimer::singleShot(0, [watcher] { watcher->reset(); });
                });
                store.setPhase(SuggestionPhase::applied(context, words[1].toLongLong()));
            } else if (words.value(0) == "caret" && words.size() == 6) {
                const QRectF caret = installed.screens->fromNative(QRectF(
                    words[1].toDouble(), words[2].toDouble(), words[3].toDouble(), words[4].toDouble()));
                const double start = words[5].toDouble();
                context.caretRect = caret;
                context.anchorRect = QRectF(start, caret.y(), caret.x() - start, caret.height());
                store.setPhase(SuggestionPhase::watching(context));
                settled("shown");
            } else if (words.value(0) == "frames" && words.size() == 7) {
                testing::ScreenFrames::start(
                    QRect(words[1].toInt(), words[2].toInt(), words[3].toInt(), words[4].toInt()),
                    words[5].toInt(), QString::fromUtf8(words[6]));
                say("framing");
            } else if (words.value(0) == "accept" && words.size() == 3) {
                static int accepts = 0;
                testing::ScreenFrames::beginRun(QStringLiteral("accept-%1").arg(++accepts));
                const qsizetype saved = words[1].toLongLong();
                const std::optional<FirstUseTip> tip =
                    words[2] == "shortcut" ? std::optional(FirstUseTip::shortcut)
                    : words[2] == "totals" ? std::optional(FirstUseTip::totals)
                                           : std::nullopt;
                makeSuggestion();
                store.setIsCardOpen(true);
                store.setPhase(SuggestionPhase::ready(suggestion));
                const Clock& clock = *installed.monotonic;
                // Each step once its time has come, as the user and the engine go on: Accept once
                // the card stands still, the rewrite written a moment later, the applied phase
                // shown for 1.4 s, and the answer once the badge stands still.
                struct Step {
                    std::function<bool()> due;
                    std::function<void()> take;
                };
                auto since = std::make_shared<Clock::TimePoint>(clock.now());
                auto after = [since, &clock](double s) {
                    return [since, &clock, s] { return clock.now() >= *since + seconds(s); };
                };
                auto still = [&overlay, &clock] {
                    const Clock::TimePoint now = clock.now();
                    return !overlay.indicatorView()->isAnimating(now) &&
                           (!overlay.cardPanel()->isOnScreen() || !overlay.cardView()->isAnimating(now));
                };
                auto steps = std::make_shared<std::vector<Step>>(std::vector<Step>{
                    {still, [&] { store.setPhase(SuggestionPhase::applying(suggestion)); }},
                    {after(0.1),
                     [&, saved, tip] {
                         store.setPendingTip(tip);
                         store.setPhase(SuggestionPhase::applied(context, saved));
                     }},
                    {after(1.4), [&] { store.setPhase(SuggestionPhase::watching(context)); }},
                    {still,
                     [] {
                         const testing::ScreenFrames::Run run = testing::ScreenFrames::run();
                         say(QStringLiteral("accepted pictures %1 black %2 at %3 covered %4 at %5 ink %6")
                                 .arg(run.pictures)
                                 .arg(run.mostBlack)
                                 .arg(run.mostBlackAt)
                                 .arg(run.mostCovered)
                                 .arg(run.mostCoveredAt)
                                 .arg(run.ink));
                     }},
                });
                auto timer = std::shared_ptr<QTimer>(new QTimer, [](QTimer* t) { t->deleteLater(); });
                auto next = std::make_shared<size_t>(0);
                QObject::connect(timer.get(), &QTimer::timeout, [=, &clock] {
                    if (!(*steps)[*next].due())
                        return;
                    *since = clock.now();
                    (*steps)[(*next)++].take();
                    if (*next == steps->size()) {
                        timer->stop();
                        timer->disconnect();
                    }
                });
                timer->start(20);
            } else if (words.value(0) == "grab" && words.size() == 6) {
                const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
                    0, words[1].toInt(), words[2].toInt(), words[3].toInt(), words[4].toInt());
                say(shot.save(QString::fromUtf8(words[5])) ? "grabbed" : "not grabbed");
            } else if (words.value(0) == "where") {
                const ScreenGeometry& screens = *installed.screens;
                say(rect("badge", screens.toNative(overlay.badgeRect())));
                if (overlay.cardPanel()->isOnScreen()) {
                    const QRectF panel = screens.toNative(overlay.cardPanel()->frame());
                    const Clock::TimePoint now = installed.monotonic->now();
                    say(rect("card", overlay.cardView()->cardRect(now).translated(panel.topLeft())));
                    say(rect("dismiss", overlay.cardView()
                                            ->elementRect(CardRootView::Element::dismiss)
                                            .translated(panel.topLeft())));
                    say(rect("accept", overlay.cardView()
                                           ->elementRect(CardRootView::Element::accept)
                                           .translated(panel.topLeft())));
                }
                if (reviewPanel.isShown()) {
                    const QRectF panel = screens.toNative(reviewPanel.panel()->frame());
                    say(rect("review", panel));
                    say(rect("polished", reviewPanel.view()
                                             ->elementRect(AgentReviewRootView::Element::sendPolished)
                                             .translated(panel.topLeft())));
                }
                say(QStringLiteral("panels %1 %2 %3")
                        .arg(overlay.indicatorPanel()->winId())
                        .arg(overlay.cardPanel()->winId())
                        .arg(reviewPanel.panel()->winId()));
            }
        }
    });
    say("started");
    const int status = app.exec();
    reviewPanel.stop();
    overlay.stop();
    return status;
}
