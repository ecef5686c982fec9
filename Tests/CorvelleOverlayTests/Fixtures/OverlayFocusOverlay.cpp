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
// It prints "request-now", "accept", "dismiss" and "chose original|polished" as the user's choices
// arrive,
// and quits at the end of input.
#include "CorvelleOverlay/AgentReviewPanel.h"
#include "CorvelleOverlay/OverlayController.h"
#include "CorvellePlatform/GuardedApplication.h"
#include "CorvellePlatform/MemoryUserDefaults.h"
#include "CorvellePlatform/Platform.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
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
                Suggestion suggestion;
                suggestion.context = context;
                suggestion.original = context.text;
                suggestion.revised = "Hello, here is the field's text";
                suggestion.rationale = "Shorter.";
                store.setIsCardOpen(true);
                store.setPhase(SuggestionPhase::ready(suggestion));
                settled("shown");
            } else if (words.value(0) == "review") {
                presentReview(reviews);
                settled("shown");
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
