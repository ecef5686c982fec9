/*
 * Plays a scripted writing session by setting phases and the card flag on the suggestion store,
 * with timed waits in between. run() ends an earlier demo, installs handlers that answer the
 * user's clicks, and starts the perform() coroutine, which plays the Script and then returns the
 * store to idle. One process-wide record holds the current cancellation token and whether a demo
 * is active. The store is held weakly and checked again after a wait, since it may be destroyed
 * during one; the clock and the screens are plain references.
 */
#include "CorvelleOverlay/OverlayDemo.h"

#include "CorvelleOverlay/OverlaySamples.h"
#include "CorvellePlatform/CancellationToken.h"
#include "CorvellePlatform/Platform.h"

#include <QCoreApplication>
#include <QPointer>
#include <qcoro/qcorotask.h>

namespace corvelle::OverlayDemo {

namespace {

// The running demo: cancelling its token ends the script at its next checked step.
struct Running {
    CancellationToken token;
    bool active = false;
};

// Built on first use and never destroyed, so it stays valid for a coroutine or a call that comes
// late in the process's exit.
Running& running() {
    static auto* state = new Running;
    return *state;
}

class Script {
public:
    Script(SuggestionStore& store, Clock& clock, const ScreenGeometry& screens, CancellationToken token)
        : store_(&store), clock_(clock), screens_(screens), token_(std::move(token)) {}

    // Whole milliseconds; a cancelled sleep returns at once.
    auto pause(double seconds) {
        return clock_.sleep(std::chrono::milliseconds(qint64(seconds * 1000)), token_);
    }
    // True also when the store is gone. store() dereferences the weak pointer, so this or
    // storeAlive() has to be asked after a wait and before the next store() call.
    bool cancelled() const { return token_.isCancelled() || !store_; }
    TextContext context(const QString& text, double lineWidth) const {
        return OverlayDemo::context(text, lineWidth, screens_);
    }
    SuggestionStore& store() { return *store_; }
    bool storeAlive() const { return !store_.isNull(); }

    // The event loop runs during the waits, so the user's clicks can change the same phase through
    // the handlers. The steps set the next phase outright; only step 7 looks at the current one
    // first.
    QCoro::Task<> play() {
        const QString draft = OverlaySamples::aiDraft();
        const TextContext field = context(draft, 340);
        Suggestion first = OverlaySamples::aiSuggestion();
        first.context = field;
        Suggestion second = first;
        // A new id makes the copy count as another suggestion where ids are compared, as in
        // ReadySuggestion's equality; otherwise its texts are the same.
        second.id = QUuid::createUuid();

        // 1: the last line is typed word by word; the caret moves right.
        const QStringList typed = draft.mid(draft.indexOf(QStringLiteral("before Monday's"))).split(u' ');
        for (qsizetype k = 1; k <= typed.size(); ++k) {
            if (cancelled())
                co_return;
            // The line's width is 6.6 points for each character typed so far, joining spaces
            // included: "before" alone gives 6 * 6.6 = 39.6. The text stays the whole draft from
            // the first step; only the rectangles change.
            const double width = 6.6 * double(typed.mid(0, k).join(u' ').size());
            store().setPhase(SuggestionPhase::watching(context(draft, width)));
            co_await pause(0.14);
        }
        co_await pause(1.2); // 2
        if (cancelled())
            co_return;
        store().setPhase(SuggestionPhase::analyzing(field, OverlaySamples::aiDraftTells())); // 3
        co_await pause(1.3);
        if (!storeAlive())
            co_return;
        store().setIsCardOpen(true); // 4
        co_await pause(1.8);
        // 5: the rewrite streams in word by word.
        QString partial;
        for (const QString& word : OverlaySamples::aiRevision().split(u' ')) {
            if (cancelled())
                co_return;
            // Each streaming phase carries all the text so far, not just the new word, and the
            // space goes in front so that the text never ends in one.
            partial += (partial.isEmpty() ? QString() : QStringLiteral(" ")) + word;
            store().setPhase(SuggestionPhase::streaming(field, partial));
            co_await pause(0.09);
        }
        if (cancelled())
            co_return;
        store().setPhase(SuggestionPhase::ready(first)); // 6
        co_await pause(5.5);
        if (cancelled())
            co_return;
        // 7: accepted, unless the user already accepted or dismissed it.
        if (store().phase().kind() != SuggestionPhase::Case::ready)
            co_return;
        // The accept handler makes the phase applying, and finishApplying() turns it into applied
        // 0.9 seconds later. The 2.2 second wait leaves about 1.3 seconds of that on screen; with
        // a wait under 0.9 the watching phase would come first and finishApplying() would give up.
        store().accept();
        co_await pause(2.2);
        if (cancelled())
            co_return;
        store().setPhase(SuggestionPhase::watching(field)); // 8
        co_await pause(1.4);
        if (!storeAlive())
            co_return;
        store().setPhase(SuggestionPhase::analyzing(field)); // 9
        co_await pause(1.1);
        if (cancelled())
            co_return;
        store().setPhase(SuggestionPhase::ready(second)); // 10
        co_await pause(4);
        if (cancelled())
            co_return;
        store().setPhase(SuggestionPhase::copiedToClipboard(field)); // 11
        co_await pause(4);
        if (cancelled())
            co_return;
        store().setIsCardOpen(false); // 12
        store().setPhase(SuggestionPhase::analyzing(field));
        co_await pause(0.9);
        if (!storeAlive())
            co_return;
        store().setPhase(SuggestionPhase::polished(field)); // 13
        co_await pause(3.4);
        if (cancelled())
            co_return;
        store().setPhase(SuggestionPhase::analyzing(field)); // 14
        co_await pause(0.9);
        if (!storeAlive())
            co_return;
        const QString busy = RewriteError::overloaded().description();
        store().setPhase(
            SuggestionPhase::failed(field, busy.isEmpty() ? QStringLiteral("Something went wrong.") : busy));
        co_await pause(4); // 15
        if (cancelled())
            co_return;
        store().setPhase(SuggestionPhase::watching(field)); // 16
        co_await pause(1);
        if (!storeAlive())
            co_return;
        store().setPhase(SuggestionPhase::tooLong(field, 1240)); // 17
        co_await pause(5);
        if (cancelled())
            co_return;
        store().setIsCardOpen(true); // 18
        co_await pause(4);
    }

private:
    QPointer<SuggestionStore> store_;
    Clock& clock_;
    const ScreenGeometry& screens_;
    CancellationToken token_;
};

// The token is a copy because run() puts a new one in the shared record. The script lives in this
// coroutine's frame, so it lasts through all the waits.
QCoro::Task<> perform(SuggestionStore& store, Clock& clock, const ScreenGeometry& screens,
                      CancellationToken token, std::function<void()> finished) {
    Script script(store, clock, screens, token);
    co_await script.play();
    // A cancelled run must leave the active flag alone: a newer run may already have set it for
    // itself.
    if (token.isCancelled())
        co_return;
    // Cleared before `finished` runs, so that the callback sees no running demo and may start
    // another. This point is also reached when the script stops early because the suggestion was
    // no longer ready at step 7.
    running().active = false;
    if (script.storeAlive()) {
        script.store().setIsCardOpen(false);
        script.store().setPhase(SuggestionPhase::idle());
    }
    if (finished)
        finished();
}

// The suggestion is taken by value since the handler's reference may not last through the wait.
QCoro::Task<> finishApplying(QPointer<SuggestionStore> store, Clock& clock, Suggestion suggestion) {
    // The wait is not cancelled: the rewrite lands unless the phase moved on.
    co_await clock.sleep(std::chrono::milliseconds(900));
    if (!store || store->phase().kind() != SuggestionPhase::Case::applying)
        co_return;
    // Words removed by the rewrite: 60 words cut to 42 give 18. A rewrite longer than its original
    // gives a negative number.
    const qsizetype saved =
        WordDiff::wordCount(suggestion.original) - WordDiff::wordCount(suggestion.revised);
    store->setPhase(SuggestionPhase::applied(suggestion.context, saved));
    store->setIsCardOpen(false);
}

void installHandlers(SuggestionStore& store, Clock& clock) {
    // The handlers are kept by the store itself, so they hold it weakly; the clock is a bare
    // pointer and has to outlive them.
    const QPointer<SuggestionStore> weak(&store);
    Clock* time = &clock;
    store.setAcceptHandler([weak, time](const Suggestion& suggestion) {
        if (!weak)
            return;
        // Set before the wait starts, because finishApplying() only completes a phase that is
        // still applying.
        weak->setPhase(SuggestionPhase::applying(suggestion));
        finishApplying(weak, *time, suggestion);
    });
    store.setDismissHandler([weak](const std::optional<Suggestion>&) {
        if (!weak)
            return;
        // A phase without a context, such as idle, has no field to go back to and is left as it
        // is.
        if (const auto context = weak->phase().context())
            weak->setPhase(SuggestionPhase::watching(*context));
    });
    store.setRequestNowHandler([weak] {
        if (!weak)
            return;
        if (const auto context = weak->phase().context())
            weak->setPhase(SuggestionPhase::analyzing(*context));
    });
}

} // namespace

// On the 1440 by 900 fallback x0 is 720 - 260 = 460 and y0 is 450 + 90 = 540. The field then spans
// 448 to 1008 across and 480 to 617 up, which leaves 60 points above and below the 17-point line.
TextContext context(const QString& text, double lineWidth, const ScreenGeometry& screens) {
    const auto main = screens.mainScreen();
    const QRectF visible = main ? main->visibleFrame : QRectF(0, 0, 1440, 900);
    const double x0 = visible.x() + visible.width() / 2 - 260;
    const double y0 = visible.y() + visible.height() / 2 + 90;
    TextContext made;
    made.appName = QStringLiteral("Mail");
    made.bundleIdentifier = QStringLiteral("com.apple.mail");
    made.processIdentifier = int32_t(QCoreApplication::applicationPid());
    made.text = text;
    made.textRange = {0, text.size()};
    made.anchorRect = QRectF(x0, y0, lineWidth, 17);
    made.elementFrame = QRectF(x0 - 12, y0 - 60, 560, 17 + 120);
    // The caret has no width but a real height; TextGeometry::from() drops carets whose height is
    // zero.
    made.caretRect = QRectF(x0 + lineWidth, y0, 0, 17);
    return made;
}

void run(SuggestionStore& store, Clock& clock, const ScreenGeometry& screens,
         std::function<void()> finished) {
    cancel();
    installHandlers(store, clock);
    // The old token stays cancelled for the script that holds it, so each run needs its own.
    running().token = CancellationToken();
    running().active = true;
    // A QCoro task starts at once and runs on after its returned object is dropped, so the token
    // and the flag have to be set before this call.
    perform(store, clock, screens, running().token, std::move(finished));
}

void run(SuggestionStore& store, std::function<void()> finished) {
    const Platform& platform = Platform::current();
    run(store, *platform.monotonic, *platform.screens, std::move(finished));
}

// Leaves the store's phase and card as they are, and the `finished` callback of the cancelled run
// is not called.
void cancel() {
    if (running().active)
        running().token.cancel();
    running().active = false;
}

bool isRunning() {
    return running().active;
}

} // namespace corvelle::OverlayDemo
