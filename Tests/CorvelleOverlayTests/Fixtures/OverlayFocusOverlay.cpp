// The overlay on a real X display for the focus test, driven line by line on standard input:
//   watch <x> <y>   the field's caret at that root position (top-left coordinates); answers "shown"
//   ready           a ready suggestion with the card open; answers "shown"
//   where           answers "badge <x> <y> <w> <h>" and, with the card open, "accept <x> <y> <w> <h>"
//                   (root coordinates), and "panels <indicator window> <card window>"
// It prints "request-now" and "accept" when the store's handlers run. It quits at the end of input.
#include "CorvelleOverlay/OverlayController.h"
#include "CorvellePlatform/GuardedApplication.h"
#include "CorvellePlatform/Platform.h"
#include "CorvellePlatform/Scripted/MemoryUserDefaults.h"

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
    OverlayController overlay(store, settings, installed);
    overlay.start();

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
            } else if (words.value(0) == "ready") {
                Suggestion suggestion;
                suggestion.context = context;
                suggestion.original = context.text;
                suggestion.revised = "Hello, here is the field's text";
                suggestion.rationale = "Shorter.";
                store.setIsCardOpen(true);
                store.setPhase(SuggestionPhase::ready(suggestion));
                settled("shown");
            } else if (words.value(0) == "where") {
                const ScreenGeometry& screens = *installed.screens;
                say(rect("badge", screens.toNative(overlay.badgeRect())));
                if (overlay.cardPanel()->isOnScreen()) {
                    const QRectF panel = screens.toNative(overlay.cardPanel()->frame());
                    say(rect("accept", overlay.cardView()
                                           ->elementRect(CardRootView::Element::accept)
                                           .translated(panel.topLeft())));
                }
                say(QStringLiteral("panels %1 %2")
                        .arg(overlay.indicatorPanel()->winId())
                        .arg(overlay.cardPanel()->winId()));
            }
        }
    });
    say("started");
    const int status = app.exec();
    overlay.stop();
    return status;
}
