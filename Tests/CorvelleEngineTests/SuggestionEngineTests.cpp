/*
 * Runs SuggestionEngine from a focus read to a published phase and checks what it sends, shows,
 * caches, applies and remembers. EngineRig wires the engine to scripted services: a test sends
 * field reads through the monitor, moves the manual clock past the pause, feeds updates to the
 * provider's calls and compares the store's phase, or the phases recorded on the way, with what it
 * expects. Effects that come in a later turn need a deliver call before they are checked.
 * Settings, stats and store outlive the engine, so a test can build a second one as at a new
 * launch.
 */
#include "CorvelleEngine/Engine/HotKeyCenter.h"
#include "CorvelleEngine/Engine/SuggestionEngine.h"
#include "CorvellePlatform/MemoryUserDefaults.h"
#include "CorvellePlatform/Scripted/ManualClock.h"
#include "CorvellePlatform/Scripted/ScriptedAccessibilityTrust.h"
#include "CorvellePlatform/Scripted/ScriptedGlobalHotKeys.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Settings/UsageStats.h"
#include "CorvelleShared/Text/SuggestionStore.h"
#include "EngineTestSupport.h"
#include "Support/QtApp.h"
#include "Support/ScriptedRewriteProvider.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

using namespace std::chrono_literals;
using Case = SuggestionPhase::Case;
using Cases = std::vector<Case>;
using testing::complete;
using testing::deliver;
using testing::partial;
using testing::unchangedUpdate;

// Wall time at the manual clock's zero; services.now adds the clock's elapsed milliseconds, so
// both times move together.
const QDateTime wallStart = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());
// 19 words, and the next text has 15: both reach the 15 words that an automatic review needs.
const QString longText =
    "This is a sentence that has quite a lot of words in it so that the engine reviews it";
const QString otherLongText =
    "Here is another sentence with more than fourteen words that the engine may review too";
// 10 words, so accepting it for longText saves 9.
const QString rewrite = "This sentence has many words so the engine reviews it";

// The engine over scripted text access, a scripted provider, scripted hot keys and the manual clock.
struct EngineRig {
    EngineRig() {
        testing::ensureGuiApp();
        rebuild();
        // The recorders listen to the store and not to the engine, so they go on recording when a
        // test calls rebuild.
        QObject::connect(&store, &SuggestionStore::phaseChanged,
                         [this](const SuggestionPhase& phase) { phases.push_back(phase); });
        QObject::connect(&store, &SuggestionStore::requestAnswered, [this] { ++answered; });
    }
    // A fresh engine over the same stores, as at the next launch.
    void rebuild() {
        // Destroying the old engine stops it, and a stop removes the store's handlers, so it has
        // to go before the new one is built on the same store.
        engine.reset();
        auto scriptedMonitor = std::make_unique<testing::ScriptedFocusMonitor>();
        // The engine takes ownership below; this raw pointer is valid until the next rebuild.
        monitor = scriptedMonitor.get();
        SuggestionEngine::Services services;
        services.monitor = std::move(scriptedMonitor);
        services.applier = applier;
        services.hotKeys = std::make_unique<HotKeyCenter>(hotKeys);
        // The clock is a member of the rig, so the shared pointers get a deleter that does
        // nothing.
        services.useTrust(trust, std::shared_ptr<Clock>(&clock, [](Clock*) {}));
        services.clock = std::shared_ptr<Clock>(&clock, [](Clock*) {});
        services.now = [this] { return wallStart.addMSecs(clock.now().time_since_epoch() / 1ms); };
        // Reads signedIn at each call, so a test can change the account while the engine runs.
        services.accountAllowsRewrites = [this](const QDateTime&) { return signedIn; };
        engine = std::make_unique<SuggestionEngine>(store, settings, stats, provider, std::move(services));
    }

    TextContext context(const QString& text, int32_t process = 42) const {
        TextContext c;
        c.appName = "Mail";
        c.bundleIdentifier = "org.example.Mail";
        c.processIdentifier = process;
        c.text = text;
        c.textRange = {0, text.size()};
        c.anchorRect = QRectF(100, 500, 300, 40);
        return c;
    }
    // The element number is the identity of the field: the same text in element 2 is another
    // field. The caret is put at the end of the text.
    FocusedField field(const QString& text, int element = 1, int32_t process = 42) const {
        return FocusedField{testing::element(element), context(text, process), text, text.size()};
    }
    // One read of the focused field, as a notification (typing) or from the poll.
    void read(const QString& text, bool notified = true, int element = 1, int32_t process = 42) {
        readField(field(text, element, process), notified);
    }
    void readField(const FocusedField& f, bool notified = true) {
        // The origin matters: a new text counts as typing only when it came by notification.
        monitor->send(FocusRead::field(f), notified ? FocusReadOrigin::notification : FocusReadOrigin::poll);
        deliver();
    }
    void startMonitoring() {
        engine->start();
        deliver();
        ASSERT_TRUE(monitor->isRunning);
    }
    // Types the text, waits out the pause and lets the request start.
    void typeAndPause(const QString& text) {
        read(text);
        // 1200 ms is the pause before a rhythm is learned, so the request starts exactly here
        // unless the spacing between requests still holds it back.
        clock.advance(1200ms);
        deliver();
    }
    // Yields the updates in order and then ends the feed of the given call. Calls are numbered
    // from 0 over the life of the provider, which a rebuild does not replace.
    void answer(std::vector<RewriteUpdate> updates, size_t call = 0) {
        for (auto& update : updates)
            provider->calls.at(call).feed.yield(std::move(update));
        provider->calls.at(call).feed.finish();
        deliver();
    }
    Cases kinds() const {
        Cases result;
        for (const auto& phase : phases)
            result.push_back(phase.kind());
        return result;
    }
    // mark is a phases.size() taken earlier; the result is what was published since, so an empty
    // list means that nothing was.
    Cases kindsSince(size_t mark) const {
        Cases all = kinds();
        return Cases(all.begin() + qsizetype(mark), all.end());
    }
    std::set<GlobalHotKeys::Id> heldKeys() const {
        std::set<GlobalHotKeys::Id> ids;
        for (const auto& [id, combination] : hotKeys->registered())
            ids.insert(id);
        return ids;
    }

    ManualClock clock;
    // Settings and stats are both built on these defaults, so they must be declared after them.
    MemoryUserDefaults defaults;
    AppSettings settings{defaults};
    UsageStats stats{defaults, Calendar{}};
    SuggestionStore store;
    std::shared_ptr<testing::ScriptedRewriteProvider> provider =
        std::make_shared<testing::ScriptedRewriteProvider>();
    std::shared_ptr<testing::ScriptedTextApplier> applier = std::make_shared<testing::ScriptedTextApplier>();
    std::shared_ptr<ScriptedGlobalHotKeys> hotKeys = std::make_shared<ScriptedGlobalHotKeys>();
    // The desktop trusts Corvelle unless a test says otherwise.
    std::shared_ptr<ScriptedAccessibilityTrust> trust = std::make_shared<ScriptedAccessibilityTrust>();
    bool signedIn = true;
    testing::ScriptedFocusMonitor* monitor = nullptr;
    std::vector<SuggestionPhase> phases;
    int answered = 0;
    // Last: it goes first, and its stop still publishes to the recorders above.
    std::unique_ptr<SuggestionEngine> engine;
};

// The rig is a base of its own so that tests with several rows can also make fresh EngineRig
// objects.
class SuggestionEngineTest : public ::testing::Test, public EngineRig {};

// MARK: The review cycle

TEST_F(SuggestionEngineTest, TypingThenPausingPublishesEachPhaseInOrder) {
    startMonitoring();
    read("This is");
    read("This is a sentence that has quite a lot of words in it");
    read(longText);
    EXPECT_EQ(store.phase(), SuggestionPhase::watching(context(longText)));
    EXPECT_EQ(engine->typingRhythm().samples(), QList<double>{}) << "no time passed between the changes";
    // The pause is 1200 ms from the last change: at 1199 ms nothing is sent, and one more
    // millisecond sends the request.
    clock.advance(1199ms);
    EXPECT_TRUE(provider->calls.empty());
    clock.advance(1ms);
    ASSERT_EQ(provider->calls.size(), 1u);
    const RewriteRequest& request = provider->calls[0].request;
    EXPECT_EQ(request.text, longText);
    EXPECT_EQ(request.appName, "Mail");
    EXPECT_EQ(request.kind, WritingKind::message);
    EXPECT_EQ(request.source, RewriteSource::typing);
    EXPECT_TRUE(request.placeholders.empty());

    // Tells alone change the phase only while analyzing. Equal tells publish nothing, and tells
    // after the first partial text are ignored until the complete update brings its own.
    provider->calls[0].feed.yield(RewriteUpdate{{}, {}, false, false, {{5, 2}}});
    provider->calls[0].feed.yield(RewriteUpdate{{}, {}, false, false, {{5, 2}}}); // same tells: nothing
    provider->calls[0].feed.yield(partial("This sentence"));
    provider->calls[0].feed.yield(
        RewriteUpdate{{}, {}, false, false, {{0, 4}}}); // tells while streaming: ignored
    provider->calls[0].feed.yield(partial("This sentence has many"));
    answer({complete(rewrite, "Shorter", {{5, 2}})});

    // Eight phases: three reads, the start of the request, the first tells, two partial texts and
    // the result. Index 4 is therefore the analyzing phase with tells and index 6 the second
    // streaming phase.
    EXPECT_EQ(kinds(), (Cases{Case::watching, Case::watching, Case::watching, Case::analyzing,
                              Case::analyzing, Case::streaming, Case::streaming, Case::ready}));
    EXPECT_EQ(phases[4], SuggestionPhase::analyzing(context(longText), {{5, 2}}));
    EXPECT_EQ(phases[6], SuggestionPhase::streaming(context(longText), "This sentence has many"));
    const auto suggestion = store.phase().suggestion();
    ASSERT_TRUE(suggestion);
    EXPECT_EQ(suggestion->original, longText);
    EXPECT_EQ(suggestion->revised, rewrite);
    EXPECT_EQ(suggestion->rationale, "Shorter");
    EXPECT_EQ(suggestion->tells, (QList<TextRange>{{5, 2}}));
    EXPECT_EQ(stats.suggestionsShown(), 1);
    EXPECT_FALSE(store.isCardOpen()) << "automatic results open the card only with autoOpenCard";
    EXPECT_EQ(answered, 0);
}

TEST_F(SuggestionEngineTest, ALearnedRhythmSetsThePauseAndPersistsTheGaps) {
    // Eight gaps of 0.25 s give a pause of 1.5 s. The rebuild makes an engine that starts with
    // them, as after an earlier launch.
    settings.setTypingGaps(QList<double>(8, 0.25));
    rebuild();
    EXPECT_DOUBLE_EQ(engine->typingRhythm().pause(), 1.5);
    startMonitoring();

    read("This is");
    clock.advance(250ms);
    read("This is a"); // the first typed change only starts the measurement
    EXPECT_EQ(settings.typingGaps().size(), 8);
    clock.advance(250ms);
    read("This is a sentence");
    // The second typed change, 250 ms after the first, gives the ninth gap of 0.25 s, which leaves
    // the pause at 1.5 s.
    EXPECT_EQ(settings.typingGaps().size(), 9);
    EXPECT_EQ(settings.typingGaps().last(), 0.25);
    // A poll read of a new text is not typing.
    clock.advance(250ms);
    read(longText, false);
    EXPECT_EQ(settings.typingGaps().size(), 9);
    // The poll read adds no gap but still restarts the pause, which now ends 1499 + 1 ms later.
    clock.advance(1499ms);
    EXPECT_TRUE(provider->calls.empty());
    clock.advance(1ms);
    EXPECT_EQ(provider->calls.size(), 1u);
}

TEST_F(SuggestionEngineTest, TheWordThresholdsOfAutomaticAndManualReviews) {
    startMonitoring();
    // Automatic reviews need at least 15 words: 14 send nothing, and adding one sends the request.
    const QString fourteen =
        "one two three four five six seven eight nine ten eleven twelve thirteen fourteen";
    typeAndPause(fourteen);
    EXPECT_TRUE(provider->calls.empty());
    typeAndPause(fourteen + " fifteen");
    EXPECT_EQ(provider->calls.size(), 1u);

    // A manual request needs only two words: "Hi" fails with a message, "Hi there" is sent.
    read("Hi");
    store.requestNow();
    EXPECT_EQ(store.phase(), SuggestionPhase::failed(context("Hi"), "Write a few more words first."));
    EXPECT_EQ(answered, 1);
    read("Hi there");
    store.requestNow();
    EXPECT_EQ(provider->calls.size(), 2u);
    EXPECT_EQ(store.phase().kind(), Case::analyzing);
    // U+FFFC is the object replacement character, which holds the place of an image or file in a
    // text. Such a text is refused with a message instead of being sent.
    read(QString("Look ") + QChar(0xFFFC) + " here");
    store.requestNow();
    EXPECT_EQ(store.phase(),
              SuggestionPhase::failed(context(QString("Look ") + QChar(0xFFFC) + " here"),
                                      "Select the text without the image or file to review it."));
    read("");
    const size_t mark = phases.size();
    store.requestNow();
    EXPECT_EQ(kindsSince(mark), Cases{}) << "an empty text gets no answer";
    // The two answers are the refusals of "Hi" and of the text with the attachment.
    EXPECT_EQ(answered, 2);
}

TEST_F(SuggestionEngineTest, ResultsAreCachedPerTextAndKind) {
    startMonitoring();
    typeAndPause(longText);
    answer({complete(rewrite)});
    const QUuid first = store.phase().suggestion()->id;

    // Goes past the spacing between automatic requests, so the second text is sent after the
    // normal pause.
    clock.advance(5s);
    typeAndPause(otherLongText);
    answer({unchangedUpdate()}, 1);
    EXPECT_EQ(store.phase(), SuggestionPhase::polished(context(otherLongText)));

    read(longText);
    EXPECT_EQ(store.phase().kind(), Case::ready) << "from the cache, at once";
    // A cached result becomes a new suggestion with its own id.
    EXPECT_NE(store.phase().suggestion()->id, first);
    read(otherLongText);
    EXPECT_EQ(store.phase(), SuggestionPhase::polished(context(otherLongText)));
    // Showing a cached result must not leave a pause behind that sends the text again.
    clock.advance(10s);
    EXPECT_EQ(provider->calls.size(), 2u);

    // The same text in an AI chat application is a prompt: another key, another review.
    FocusedField prompt = field(longText, 2, 77);
    prompt.context.bundleIdentifier = PromptApps::all().first().bundleIdentifier;
    readField(prompt);
    clock.advance(1200ms);
    ASSERT_EQ(provider->calls.size(), 3u);
    EXPECT_EQ(provider->calls[2].request.kind, WritingKind::prompt);
}

TEST_F(SuggestionEngineTest, ReadsThatOnlyMoveTheCaretOrTheFieldKeepThePhase) {
    startMonitoring();
    read(longText);
    EXPECT_TRUE(engine->isPauseScheduled());
    clock.advance(1000ms);
    FocusedField moved = field(longText);
    moved.caret = 3;
    readField(moved, false);
    // 1000 + 200 ms make up the pause of 1200 ms; had the caret move restarted it, no request
    // would be out yet.
    clock.advance(200ms);
    ASSERT_EQ(provider->calls.size(), 1u) << "the caret moved: the pause went on";

    // While streaming, the same text in a moved field keeps streaming with the new geometry.
    provider->calls[0].feed.yield(partial("This sentence"));
    deliver();
    FocusedField shifted = field(longText);
    shifted.context.anchorRect = QRectF(120, 480, 300, 40);
    readField(shifted);
    EXPECT_EQ(store.phase(), SuggestionPhase::streaming(shifted.context, "This sentence"));
    provider->calls[0].feed.yield(partial("This sentence has"));
    deliver();
    EXPECT_EQ(store.phase(), SuggestionPhase::streaming(shifted.context, "This sentence has"));

    // Any other text cancels the request; its later updates publish nothing.
    read(longText + " more");
    EXPECT_TRUE(*provider->calls[0].cancelled);
    EXPECT_EQ(store.phase(), SuggestionPhase::watching(context(longText + " more")));
    const size_t mark = phases.size();
    answer({complete(rewrite)});
    EXPECT_EQ(kindsSince(mark), Cases{});
}

TEST_F(SuggestionEngineTest, AnotherElementWithIdenticalTextRestartsThePause) {
    startMonitoring();
    read(longText, true, 1);
    clock.advance(1000ms);
    // The element counts, not the text. The focus moves 1000 ms into the first pause, so the new
    // pause ends 1200 ms after that, at 2200 ms in all.
    read(longText, true, 2);
    clock.advance(1000ms);
    EXPECT_TRUE(provider->calls.empty());
    clock.advance(200ms);
    EXPECT_EQ(provider->calls.size(), 1u);
}

TEST_F(SuggestionEngineTest, ServiceFailuresEndInFailedWithTheirMessage) {
    // end finishes the provider's feed in the way under test; message is the text that the failed
    // phase must carry.
    struct FailureCase {
        const char* name;
        std::function<void(RewriteFeed&)> end;
        QString message;
    };
    const FailureCase cases[] = {
        {"network", [](RewriteFeed& f) { f.fail(RewriteError::network("offline")); },
         "Can’t reach Corvelle (offline)."},
        {"empty reply", [](RewriteFeed& f) { f.finish(); }, "Unexpected response (empty reply)."},
        {"ended early",
         [](RewriteFeed& f) {
             f.yield(partial("Half"));
             f.finish();
         },
         "Unexpected response (the reply ended early)."},
        {"neither unchanged nor a rewrite",
         [](RewriteFeed& f) {
             f.yield(RewriteUpdate{{}, {}, false, true, {}});
             f.finish();
         },
         "This text can’t be edited."},
    };
    startMonitoring();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A different text for each row, so that neither a cached result nor the failed phase of
        // the row before can stand in for a review.
        const QString text = longText + QString(" number %1").arg(n);
        clock.advance(5s); // past the request spacing
        typeAndPause(text);
        ASSERT_EQ(provider->calls.size(), size_t(n + 1));
        c.end(provider->calls.back().feed);
        deliver();
        EXPECT_EQ(store.phase(), SuggestionPhase::failed(context(text), c.message));
        EXPECT_FALSE(engine->isRequestRunning());
        ++n;
    }
    EXPECT_EQ(answered, 0) << "automatic reviews send no answer";
    // A failed phase stays until the text changes.
    read(longText + " number 3", false);
    EXPECT_EQ(store.phase().kind(), Case::failed);
}

TEST_F(SuggestionEngineTest, RateLimitedIsRetriedOnceAfterAPause) {
    startMonitoring();
    typeAndPause(longText);
    provider->calls[0].feed.fail(RewriteError::rateLimited());
    deliver();
    EXPECT_EQ(store.phase().kind(), Case::analyzing) << "the phase is not touched";
    // The retry comes 1500 ms after the failure and repeats the same request. A second failure is
    // final: 10 s later there are still two calls.
    clock.advance(1499ms);
    EXPECT_EQ(provider->calls.size(), 1u);
    clock.advance(1ms);
    ASSERT_EQ(provider->calls.size(), 2u);
    EXPECT_EQ(provider->calls[1].request, provider->calls[0].request);
    provider->calls[1].feed.fail(RewriteError::rateLimited());
    deliver();
    EXPECT_EQ(store.phase(),
              SuggestionPhase::failed(context(longText), RewriteError::rateLimited().description()));
    clock.advance(10s);
    EXPECT_EQ(provider->calls.size(), 2u);
    EXPECT_EQ(engine->requestLimiter().starts.size(), 1) << "a retry records no start";
}

TEST_F(SuggestionEngineTest, AChangedTextCancelsAWaitingRetryButARepeatedReadDoesNot) {
    startMonitoring();
    typeAndPause(longText);
    provider->calls[0].feed.fail(RewriteError::overloaded());
    deliver();
    read(longText, false); // identical text: the retry goes ahead
    clock.advance(1500ms);
    ASSERT_EQ(provider->calls.size(), 2u);
    provider->calls[1].feed.fail(RewriteError::overloaded());
    deliver();
    // The one retry is used up, so the second failure is shown.
    EXPECT_EQ(store.phase().kind(), Case::failed);

    clock.advance(5s);
    typeAndPause(otherLongText);
    provider->calls[2].feed.fail(RewriteError::overloaded());
    deliver();
    read(otherLongText + "!");
    // 1500 ms is when the retry would have come. The review of the changed text is not out yet
    // either: its pause ended at 1200 ms, but the spacing since the last start still holds it.
    clock.advance(1500ms);
    EXPECT_EQ(provider->calls.size(), 3u) << "the retry was cancelled silently";
    EXPECT_EQ(store.phase(), SuggestionPhase::watching(context(otherLongText + "!")));
}

TEST_F(SuggestionEngineTest, TheRequestLimiterSpacesAutomaticReviewsAndRefusesManualOnesOverTheCap) {
    startMonitoring();
    typeAndPause(longText);
    answer({complete(rewrite)});
    // 1.2 s after the first start: the automatic review waits for the larger of the spacing
    // left and the pause.
    read(otherLongText);
    // At 1200 ms the pause is over but the spacing is not, so the review is put off by another
    // full pause and starts 2400 ms after the first request.
    clock.advance(1200ms);
    EXPECT_EQ(provider->calls.size(), 1u);
    EXPECT_EQ(store.phase().kind(), Case::watching);
    clock.advance(1199ms);
    EXPECT_EQ(provider->calls.size(), 1u);
    clock.advance(1ms);
    EXPECT_EQ(provider->calls.size(), 2u);

    // Manual requests are held by the per-minute cap only.
    for (int i = 0; i < 18; ++i) {
        read(QString("Short text %1").arg(i));
        store.requestNow();
    }
    EXPECT_EQ(provider->calls.size(), 20u);
    read("One more short text");
    store.requestNow();
    EXPECT_EQ(provider->calls.size(), 20u);
    EXPECT_EQ(store.phase(), SuggestionPhase::failed(context("One more short text"),
                                                     RewriteError::rateLimited().description()));
    EXPECT_EQ(answered, 1);
    // After a minute the recorded starts no longer count, so the request is sent.
    clock.advance(60s);
    store.requestNow();
    EXPECT_EQ(provider->calls.size(), 21u);
}

TEST_F(SuggestionEngineTest, SignedOutIsShownOnceThenAutomaticReviewsStayQuiet) {
    startMonitoring();
    typeAndPause(longText);
    provider->calls[0].feed.fail(RewriteError::signedOut());
    deliver();
    EXPECT_EQ(store.phase(),
              SuggestionPhase::failed(context(longText), "Sign in to Corvelle to get suggestions."));

    signedIn = false;
    clock.advance(5s);
    typeAndPause(otherLongText);
    EXPECT_EQ(provider->calls.size(), 1u) << "not even sent while the account allows no rewrites";
    EXPECT_EQ(store.phase().kind(), Case::watching);

    // A manual request always shows the failure.
    store.requestNow();
    ASSERT_EQ(provider->calls.size(), 2u);
    provider->calls[1].feed.fail(RewriteError::signedOut());
    deliver();
    EXPECT_EQ(store.phase().kind(), Case::failed);
    EXPECT_EQ(answered, 1);

    // Signed in again: the next automatic review is sent, and a success ends the quiet time.
    signedIn = true;
    clock.advance(5s);
    typeAndPause(longText + " again");
    ASSERT_EQ(provider->calls.size(), 3u);
    answer({complete(rewrite)}, 2);
    EXPECT_EQ(store.phase().kind(), Case::ready);
    // The account says no again, yet the review below is sent: the success in between ended the
    // quiet time, and the account's answer holds reviews back only after a signed-out failure.
    signedIn = false;
    clock.advance(5s);
    typeAndPause(otherLongText + " again");
    EXPECT_EQ(provider->calls.size(), 4u);
}

TEST_F(SuggestionEngineTest, AnAttachmentBlocksAutomaticReviewsAndTheCache) {
    startMonitoring();
    // The text has enough words, so it is the attachment alone that keeps the pause from being
    // scheduled.
    const QString withImage = longText + " " + QChar(0xFFFC);
    read(withImage);
    EXPECT_FALSE(engine->isPauseScheduled());
    clock.advance(5s);
    EXPECT_TRUE(provider->calls.empty());
}

// MARK: Too long

TEST_F(SuggestionEngineTest, ATooLongTextShowsTheNoticeWithoutARequest) {
    startMonitoring();
    // 1001 words are over the limit. The notice carries the word count and follows the text, so
    // one more word makes it 1002.
    QString text = QString("word ").repeated(1001).trimmed();
    read(text);
    EXPECT_EQ(store.phase(), SuggestionPhase::tooLong(context(text), 1001));
    read(text + " more");
    EXPECT_EQ(store.phase(), SuggestionPhase::tooLong(context(text + " more"), 1002));
    clock.advance(10s);
    EXPECT_TRUE(provider->calls.empty());

    // Dismissing keeps this field quiet about its length.
    store.dismiss();
    EXPECT_EQ(store.phase(), SuggestionPhase::watching(context(text + " more")));
    read(text + " more words");
    EXPECT_EQ(store.phase().kind(), Case::watching);
    // ... until the focus moves to another element.
    read(text, true, 2);
    EXPECT_EQ(store.phase().kind(), Case::tooLong);
    store.dismiss();
    // ... or the text drops under the limit.
    read("Short now");
    read(text);
    EXPECT_EQ(store.phase().kind(), Case::tooLong);
}

TEST_F(SuggestionEngineTest, AManualRequestOnATooLongTextOpensTheCard) {
    startMonitoring();
    const QString text = QString("word ").repeated(1001).trimmed();
    read(text);
    // Dismissed first, so the notice has to come back: a manual request overrides the quiet.
    // Opening the card is its answer, which is why answered stays 0.
    store.dismiss();
    store.requestNow();
    EXPECT_EQ(store.phase(), SuggestionPhase::tooLong(context(text), 1001));
    EXPECT_TRUE(store.isCardOpen());
    EXPECT_EQ(answered, 0);
    EXPECT_TRUE(provider->calls.empty());
}

// MARK: Manual request, accept and dismiss

TEST_F(SuggestionEngineTest, AManualRequestOpensTheCardOrAnswers) {
    startMonitoring();
    read("Please review");
    store.requestNow();
    EXPECT_EQ(store.phase().kind(), Case::analyzing);
    EXPECT_FALSE(store.isCardOpen());
    answer({complete("Please review it.")});
    EXPECT_EQ(store.phase().kind(), Case::ready);
    EXPECT_TRUE(store.isCardOpen());
    // answered counts replies given without the card: a ready suggestion opens the card and leaves
    // the count at 0, while the polished result below raises it.
    EXPECT_EQ(answered, 0);

    read("Looks good to me");
    store.requestNow();
    answer({unchangedUpdate()}, 1);
    EXPECT_EQ(store.phase(), SuggestionPhase::polished(context("Looks good to me")));
    EXPECT_EQ(answered, 1);
    // From the cache the answer comes at once.
    read("Something else entirely");
    read("Looks good to me");
    store.requestNow();
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(provider->calls.size(), 2u);
}

TEST_F(SuggestionEngineTest, ARunningAutomaticRequestIsPromotedInsteadOfSentTwice) {
    // With autoOpenCard off an automatic result leaves the card closed, so the open card at the
    // end proves the promotion.
    settings.setAutoOpenCard(false);
    startMonitoring();
    typeAndPause(longText);
    store.requestNow();
    EXPECT_EQ(provider->calls.size(), 1u);
    answer({complete(rewrite)});
    EXPECT_TRUE(store.isCardOpen()) << "answered as a manual request";
}

// The request key pressed right after typing, before the last keys were read: the field is read at
// the press, so the request is for what was typed; right after an accepted rewrite too, whose text
// alone would be answered as already polished.
TEST_F(SuggestionEngineTest, ARequestReadsTheFieldAtThePress) {
    settings.setAutoSuggest(false);
    startMonitoring();
    read("Please review this text");
    // nextRead is what the monitor gives when the engine reads at the press; no notification has
    // brought this text yet.
    monitor->nextRead = FocusRead::field(field("Please review this text now"));
    // Key 1 requests or toggles the card, 2 accepts and 3 dismisses.
    ASSERT_TRUE(hotKeys->press(1));
    ASSERT_EQ(provider->calls.size(), 1u);
    EXPECT_EQ(provider->calls[0].request.text, "Please review this text now");
    answer({complete("Please review it.")});
    ASSERT_TRUE(hotKeys->press(2)); // accept
    applier->answer(ApplyOutcome::written);
    // Shows the engine the written text in the field, as a poll after the apply would; the phase
    // stays applied.
    read("Please review it.", false);
    ASSERT_EQ(store.phase().kind(), Case::applied);

    monitor->nextRead = FocusRead::field(field("Please review it. Thanks"));
    ASSERT_TRUE(hotKeys->press(1));
    ASSERT_EQ(provider->calls.size(), 2u);
    EXPECT_EQ(provider->calls[1].request.text, "Please review it. Thanks");
    EXPECT_EQ(store.phase().kind(), Case::analyzing);
}

// The request key pressed before the last typed characters were read: the read of the same field
// that brings them (or any other text) makes the request again, as a manual one, once the typing
// pauses. A read of another field ends it.
TEST_F(SuggestionEngineTest, AManualRequestGoesOnThroughANewReadOfTheSameField) {
    struct Row {
        const char* name;
        std::vector<QString> reads; // after the request, each 0.3 s after the last
        int element;
        bool asked; // a second request, answered as a manual one
    };
    const Row rows[] = {
        {"the rest of the typed text", {"Please review this text now"}, 1, true},
        {"part of the typed text", {"Please review this"}, 1, true},
        {"typing goes on",
         {"Please review this text n", "Please review this text no", "Please review this text now"},
         1,
         true},
        {"another field", {"Please review this text now"}, 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh engine and provider for each row, so that call 0 is this row's first request.
        EngineRig rig;
        // Nothing is reviewed without being asked, and no card opens by itself.
        rig.settings.setAutoSuggest(false);
        rig.settings.setAutoOpenCard(false);
        rig.startMonitoring();
        rig.read("Please review this text");
        ASSERT_TRUE(rig.hotKeys->press(1));
        ASSERT_EQ(rig.provider->calls.size(), 1u);
        for (const QString& text : row.reads) {
            // 300 ms is shorter than the pause, so each read of the third row puts it off; the
            // second request comes 1200 ms after the last one.
            rig.clock.advance(300ms);
            rig.read(text, true, row.element);
        }
        // A new text and another field both cancel the first request; the rows differ in whether a
        // second one follows.
        EXPECT_TRUE(*rig.provider->calls[0].cancelled);
        rig.clock.advance(1200ms);
        deliver();
        ASSERT_EQ(rig.provider->calls.size(), row.asked ? 2u : 1u);
        if (!row.asked)
            continue;
        EXPECT_EQ(rig.provider->calls[1].request.text, row.reads.back());
        rig.answer({complete("Please review it.")}, 1);
        EXPECT_EQ(rig.store.phase().kind(), Case::ready);
        EXPECT_TRUE(rig.store.isCardOpen());
    }
}

TEST_F(SuggestionEngineTest, TheRequestKeyTogglesTheCardOfAShownSuggestion) {
    startMonitoring();
    typeAndPause(longText);
    answer({complete(rewrite)});
    EXPECT_FALSE(store.isCardOpen());
    EXPECT_TRUE(hotKeys->press(1));
    EXPECT_TRUE(store.isCardOpen());
    hotKeys->press(1);
    EXPECT_FALSE(store.isCardOpen());
    hotKeys->press(1);
    EXPECT_TRUE(store.isCardOpen());
    EXPECT_EQ(provider->calls.size(), 1u);

    // Without a rectangle nothing opens.
    hotKeys->press(1);
    FocusedField unplaced = field(otherLongText);
    // Without an anchor there is no place for the card, so the key leaves it closed even though a
    // suggestion is ready.
    unplaced.context.anchorRect.reset();
    readField(unplaced);
    clock.advance(5s);
    answer({complete("Another sentence.")}, 1);
    hotKeys->press(1);
    EXPECT_FALSE(store.isCardOpen());
}

TEST_F(SuggestionEngineTest, AcceptingWritesTheRewriteAndShowsAppliedForAWhile) {
    startMonitoring();
    const QString original =
        "We would like to kindly ask you to please send the report by Friday afternoon at the latest";
    const QString revised = "Please send the report by Friday afternoon";
    typeAndPause(original);
    answer({complete(revised)});
    // Opens the card, so that the check after the apply shows that accepting closes it.
    hotKeys->press(1);
    deliver();
    const Suggestion suggestion = *store.phase().suggestion();

    hotKeys->press(2); // accept
    EXPECT_EQ(store.phase(), SuggestionPhase::applying(suggestion));
    ASSERT_EQ(applier->targets.size(), 1u);
    const ApplyTarget& target = applier->targets[0];
    EXPECT_EQ(target.element, testing::element(1)) << "the focused field of the suggestion's process";
    EXPECT_EQ(target.processIdentifier, 42);
    EXPECT_EQ(target.range, (TextRange{0, original.size()}));
    EXPECT_EQ(target.original, original);
    EXPECT_EQ(target.revised, revised);
    // While applying, another accept, a manual request and reads change nothing.
    store.accept();
    store.requestNow();
    read(original + " typed");
    EXPECT_EQ(applier->targets.size(), 1u);
    EXPECT_EQ(store.phase().kind(), Case::applying);

    // Forgets earlier refreshes, so that the one which follows the apply is the only entry
    // compared below.
    monitor->refreshes.clear();
    applier->answer(ApplyOutcome::written);
    // The applied context is the suggestion's own with the written text and its range put in; no
    // new read has arrived yet.
    TextContext applied = context(original);
    applied.text = revised;
    applied.textRange = {0, revised.size()};
    // 18 words become 7, so 11 are saved.
    const qsizetype saved = WordDiff::wordCount(original) - WordDiff::wordCount(revised);
    EXPECT_EQ(store.phase(), SuggestionPhase::applied(applied, saved));
    EXPECT_FALSE(store.isCardOpen());
    EXPECT_EQ(stats.suggestionsAccepted(), 1);
    EXPECT_EQ(store.pendingTip(), FirstUseTip::shortcut);
    EXPECT_EQ(settings.writtenTextFingerprints(), QStringList{ReviewMemory::textKey(revised)});
    EXPECT_EQ(monitor->refreshes,
              (std::vector<testing::ScriptedFocusMonitor::Refresh>{{true, FocusReadOrigin::poll}}));

    // The rewrite in the field, with more typed after it, keeps applied with the new context.
    read(revised + " thanks");
    EXPECT_EQ(store.phase(), SuggestionPhase::applied(context(revised + " thanks"), saved));
    // Applied is shown for 1400 ms, then the field is watched again with its latest text.
    clock.advance(1399ms);
    EXPECT_EQ(store.phase().kind(), Case::applied);
    clock.advance(1ms);
    EXPECT_EQ(store.phase(), SuggestionPhase::watching(context(revised + " thanks")));

    // The application's own text is not reviewed automatically, and a manual request says polished.
    read(revised);
    clock.advance(10s);
    EXPECT_EQ(provider->calls.size(), 1u);
    // Answered at once from what the engine remembers having written; a new text of this length
    // would go to the provider and show analyzing first.
    store.requestNow();
    EXPECT_EQ(store.phase(), SuggestionPhase::polished(context(revised)));
}

TEST_F(SuggestionEngineTest, TheAppliedPhaseEndsEarlyWhenTheTextIsDeletedOrTheFieldIsGone) {
    startMonitoring();
    typeAndPause(longText);
    answer({complete(rewrite)});
    store.accept();
    applier->answer(ApplyOutcome::written);
    // "This sentence" is only the beginning of the rewrite: the written text is no longer in the
    // field, so applied ends at once.
    read("This sentence");
    EXPECT_EQ(store.phase(), SuggestionPhase::watching(context("This sentence")));
    // The 1400 ms of the ended phase run out here and must not change anything.
    clock.advance(1400ms);
    EXPECT_EQ(store.phase(), SuggestionPhase::watching(context("This sentence")));

    clock.advance(5s);
    typeAndPause(otherLongText);
    answer({complete("Another one.")}, 1);
    store.accept();
    applier->answer(ApplyOutcome::written);
    // A window of the program itself leaves applied alone; no field at all ends it.
    monitor->send(FocusRead::ownApp());
    EXPECT_EQ(store.phase().kind(), Case::applied);
    monitor->send(FocusRead::none());
    EXPECT_EQ(store.phase(), SuggestionPhase::idle());
}

TEST_F(SuggestionEngineTest, AnAcceptThatEndsOnTheClipboardRecordsNoUsage) {
    startMonitoring();
    typeAndPause(longText);
    answer({complete(rewrite)});
    const Suggestion suggestion = *store.phase().suggestion();
    store.accept();
    applier->answer(ApplyOutcome::copiedToClipboard);
    EXPECT_EQ(store.phase(), SuggestionPhase::copiedToClipboard(suggestion.context));
    // Only a written outcome counts as accepted. The clipboard leaves the last step to the user,
    // so neither the count nor the tip changes.
    EXPECT_EQ(stats.suggestionsAccepted(), 0);
    EXPECT_EQ(store.pendingTip(), std::nullopt);
    EXPECT_EQ(settings.writtenTextFingerprints().size(), 1) << "remembered either way";
    // Unlike applied, this phase does not run out after a while: it stays until the text changes.
    clock.advance(10s);
    EXPECT_EQ(store.phase().kind(), Case::copiedToClipboard);
    read("Changed");
    EXPECT_EQ(store.phase().kind(), Case::watching);
}

// A rewrite left on the clipboard that lands in the field after all (the application answered its
// write late) is told as written: applied with its words saved, and what was reviewed of the field
// in between is dropped. Only while the user is at that application and accepted nothing since.
TEST_F(SuggestionEngineTest, ARewriteThatLandsAfterTheClipboardOutcomeIsShownAsWritten) {
    // The suggestion accepted.
    const auto acceptAndCopy = [](EngineRig& rig) {
        rig.startMonitoring();
        rig.typeAndPause(longText);
        rig.answer({complete(rewrite)});
        const Suggestion accepted = *rig.store.phase().suggestion();
        rig.store.accept();
        rig.applier->answer(ApplyOutcome::copiedToClipboard);
        return accepted;
    };
    const Suggestion suggestion = acceptAndCopy(*this);
    ASSERT_EQ(store.phase().kind(), Case::copiedToClipboard);
    // The field is seen without the reviewed text (the application's deletion landed first), and a
    // review of what is left begins (past the spacing of automatic reviews).
    read(otherLongText);
    clock.advance(3s);
    deliver();
    ASSERT_EQ(store.phase().kind(), Case::analyzing);

    // Index 0 is the callback of the first accept; calling it tells the engine that the rewrite
    // landed in the field after all.
    applier->writtenLate.at(0)();
    TextContext applied = suggestion.context;
    applied.text = rewrite;
    applied.textRange = {0, rewrite.size()};
    const qsizetype saved = WordDiff::wordCount(longText) - WordDiff::wordCount(rewrite);
    EXPECT_EQ(store.phase(), SuggestionPhase::applied(applied, saved));
    EXPECT_EQ(stats.suggestionsAccepted(), 1);
    EXPECT_FALSE(engine->isRequestRunning());
    EXPECT_FALSE(engine->isPauseScheduled());

    // Too late: the user went to another application, or accepted another rewrite since.
    struct Row {
        const char* name;
        std::function<void(EngineRig&)> since;
    } rows[] = {
        {"another application", [](EngineRig& rig) { rig.read(otherLongText, false, 7, 43); }},
        {"another accept",
         [](EngineRig& rig) {
             rig.read(otherLongText);
             rig.clock.advance(3s);
             deliver();
             rig.answer({complete("Another one.")}, 1);
             rig.store.accept();
             rig.applier->answer(ApplyOutcome::copiedToClipboard);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A rig of its own for each row, because the fixture's has already counted an accepted
        // suggestion.
        EngineRig rig;
        acceptAndCopy(rig);
        row.since(rig);
        // Whatever the phase is after the later step, the late callback must leave it and the
        // count as they are.
        const SuggestionPhase before = rig.store.phase();
        rig.applier->writtenLate.at(0)();
        EXPECT_EQ(rig.store.phase(), before);
        EXPECT_EQ(rig.stats.suggestionsAccepted(), 0);
    }
}

TEST_F(SuggestionEngineTest, AnApplyThatEndsAfterStopOrPauseChangesNothing) {
    startMonitoring();
    typeAndPause(longText);
    answer({complete(rewrite)});
    store.accept();
    // Switched off while the write is still out: the phase goes to idle, and the outcome that
    // follows must leave the stats and the remembered texts untouched.
    settings.setIsEnabled(false);
    deliver();
    EXPECT_EQ(store.phase(), SuggestionPhase::idle());
    applier->answer(ApplyOutcome::written);
    EXPECT_EQ(store.phase(), SuggestionPhase::idle());
    EXPECT_EQ(stats.suggestionsAccepted(), 0);
    EXPECT_TRUE(settings.writtenTextFingerprints().isEmpty());
}

TEST_F(SuggestionEngineTest, AWrongerWordCountGivesANegativeSaving) {
    startMonitoring();
    read("Send it");
    store.requestNow();
    answer({complete("Please send it to me")});
    store.accept();
    applier->answer(ApplyOutcome::written);
    // 2 words became 5, so the count is 2 - 5 = -3; it is not clamped to zero.
    EXPECT_EQ(store.phase().as<SuggestionPhase::Applied>()->wordsSaved, -3);
}

TEST_F(SuggestionEngineTest, DismissingRemembersTheSuggestionsOriginal) {
    startMonitoring();
    typeAndPause(longText);
    answer({complete(rewrite)});
    // The field has moved on to other text with the same letters; the suggestion's text counts.
    store.dismiss();
    EXPECT_EQ(store.phase(), SuggestionPhase::watching(context(longText)));
    // Texts are remembered by their key, so the same text is recognised when it comes back.
    EXPECT_TRUE(engine->memory().dismissed.order().contains(ReviewMemory::textKey(longText)));

    // The cache does not bring it back, and no automatic review is sent.
    read("Something else");
    read(longText);
    clock.advance(10s);
    EXPECT_EQ(store.phase().kind(), Case::watching);
    EXPECT_EQ(provider->calls.size(), 1u);

    // A manual request forgets the dismissal (the cached result answers).
    store.requestNow();
    EXPECT_EQ(store.phase().kind(), Case::ready);
    // Going to another text and back makes the engine answer longText as an automatic read.
    read("Something else");
    read(longText);
    EXPECT_EQ(store.phase().kind(), Case::ready) << "automatic answers are allowed again";
}

TEST_F(SuggestionEngineTest, DismissWhileApplyingOnlyClosesTheCard) {
    startMonitoring();
    read("Please review");
    store.requestNow();
    answer({complete("Review it.")});
    ASSERT_TRUE(store.isCardOpen());
    const Suggestion suggestion = *store.phase().suggestion();
    store.accept();
    // Makes sure the card is open while applying, so that key 3 has something to close.
    store.setIsCardOpen(true);
    hotKeys->press(3);
    EXPECT_FALSE(store.isCardOpen());
    EXPECT_EQ(store.phase(), SuggestionPhase::applying(suggestion));
    // The write is already under way, so this dismissal must not be remembered against the text.
    EXPECT_TRUE(engine->memory().dismissed.order().isEmpty());
    applier->answer(ApplyOutcome::written);
    EXPECT_EQ(store.phase().kind(), Case::applied);
}

// MARK: Focus

TEST_F(SuggestionEngineTest, AFieldThatGoesAwayMidStreamCancelsTheRequest) {
    startMonitoring();
    typeAndPause(longText);
    provider->calls[0].feed.yield(partial("This"));
    deliver();
    EXPECT_EQ(store.phase().kind(), Case::streaming);
    monitor->send(FocusRead::none());
    EXPECT_EQ(store.phase(), SuggestionPhase::idle());
    EXPECT_EQ(engine->field(), std::nullopt);
    EXPECT_TRUE(*provider->calls[0].cancelled);
    const size_t mark = phases.size();
    // The feed can still yield after the cancel, but nothing may be published over idle.
    answer({complete(rewrite)});
    EXPECT_EQ(kindsSince(mark), Cases{});
}

TEST_F(SuggestionEngineTest, OwnWindowsAndUnansweredReadsLeaveAShownSuggestionAlone) {
    startMonitoring();
    read("Please review");
    store.requestNow();
    answer({complete("Review it.")});
    const auto shown = store.phase();
    // Neither read says that the field is gone, so the phase, the card and the engine's field all
    // stay; a read of none would end them.
    monitor->send(FocusRead::ownApp());
    monitor->send(FocusRead::unavailable());
    EXPECT_EQ(store.phase(), shown);
    EXPECT_TRUE(store.isCardOpen());
    ASSERT_TRUE(engine->field());
}

// MARK: Lifecycle and monitoring

TEST_F(SuggestionEngineTest, StartAndStopInstallAndRemoveEverythingOnce) {
    EXPECT_FALSE(store.acceptHandler());
    engine->start();
    // A second start, like the second stop below, does nothing: the monitor's counts stay at 1.
    engine->start();
    deliver();
    EXPECT_EQ(monitor->starts, 1);
    EXPECT_TRUE(store.acceptHandler() && store.dismissHandler() && store.requestNowHandler());
    read(longText);
    EXPECT_EQ(heldKeys(), std::set<GlobalHotKeys::Id>{1});

    // stop undoes all that start and the read set up: the handlers, the held keys, the press
    // handler, the phase, the field and the pending pause.
    engine->stop();
    engine->stop();
    EXPECT_EQ(monitor->stops, 1);
    EXPECT_FALSE(store.acceptHandler() || store.dismissHandler() || store.requestNowHandler());
    EXPECT_TRUE(heldKeys().empty());
    EXPECT_FALSE(hotKeys->hasPressHandler());
    EXPECT_EQ(store.phase(), SuggestionPhase::idle());
    EXPECT_EQ(engine->field(), std::nullopt);
    clock.advance(10s);
    EXPECT_TRUE(provider->calls.empty()) << "the pending pause was cancelled";
    // Reads after stop are ignored.
    read(longText);
    EXPECT_EQ(store.phase(), SuggestionPhase::idle());

    engine->start();
    deliver();
    EXPECT_EQ(monitor->starts, 2);
    settings.setIsEnabled(false);
    deliver();
    EXPECT_EQ(monitor->stops, 2) << "settings are observed again";
}

TEST_F(SuggestionEngineTest, WithoutTrustNothingIsReadUntilThePollSeesIt) {
    trust->setTrusted(false);
    engine->start();
    deliver();
    EXPECT_FALSE(monitor->isRunning);
    // Trust is read every 2 s. It is given right after a read here, so the monitor starts a full
    // interval later, at 1999 + 1 ms.
    clock.advance(2s);
    EXPECT_FALSE(monitor->isRunning);
    trust->setTrusted(true);
    clock.advance(1999ms);
    EXPECT_FALSE(monitor->isRunning);
    clock.advance(1ms);
    EXPECT_TRUE(monitor->isRunning);
    EXPECT_TRUE(engine->hasAccessibility());
    EXPECT_EQ(clock.pendingCount(), 0u) << "the poll ends at the first positive answer";

    // Stopping ends a poll still running.
    EngineRig other;
    other.trust->setTrusted(false);
    other.engine->start();
    other.engine->stop();
    EXPECT_EQ(other.clock.pendingCount(), 0u);
}

TEST_F(SuggestionEngineTest, WaitingForTrustSharesOnePollWithTheWindows) {
    trust->setTrusted(false);
    engine->start();
    deliver();
    // The permission page waits on the same trust, a read every second, while it shows.
    std::vector<bool> windowSaw;
    // Declared after windowSaw, so it is destroyed first and ends the connection before the vector
    // goes.
    QObject scope;
    QObject::connect(trust.get(), &AccessibilityTrust::answered, &scope,
                     [&](bool trusted) { windowSaw.push_back(trusted); });
    // This is the poller that the engine waits on too. A subscriber at 1 s makes the shared pace
    // the faster one, instead of adding a second poll.
    Subscription window =
        TrustPoller::shared(trust, std::shared_ptr<Clock>(&clock, [](Clock*) {}))->subscribe(1s);
    const int reads = trust->reads();
    clock.advance(4s);
    // 4 s at the window's pace give 4 reads; a separate poll every 2 s would add 2 more.
    EXPECT_EQ(trust->reads(), reads + 4) << "one read a second for both, not one each";
    EXPECT_FALSE(monitor->isRunning);

    trust->setTrusted(true);
    clock.advance(1s);
    EXPECT_TRUE(monitor->isRunning) << "the read the window's pace made reached the engine too";
    ASSERT_FALSE(windowSaw.empty());
    EXPECT_TRUE(windowSaw.back());
    // The engine's wait ended with the positive answer, so this was the last subscription and the
    // clock must have no timer left.
    window.cancel();
    EXPECT_EQ(clock.pendingCount(), 0u) << "nobody waits any more";
}

TEST_F(SuggestionEngineTest, PausingTheAssistantClosesEverythingAndResumingWaitsForARead) {
    startMonitoring();
    read("Please review");
    store.requestNow();
    answer({complete("Review it.")});
    ASSERT_TRUE(store.isCardOpen());
    read("Please review this now", true);
    // Starts a second request, so that switching off has one to cancel.
    store.requestNow();
    ASSERT_EQ(provider->calls.size(), 2u);

    settings.setIsEnabled(false);
    deliver();
    EXPECT_FALSE(monitor->isRunning);
    EXPECT_FALSE(store.isCardOpen());
    EXPECT_EQ(store.phase(), SuggestionPhase::idle());
    EXPECT_TRUE(*provider->calls[1].cancelled);
    EXPECT_TRUE(heldKeys().empty());

    settings.setIsEnabled(true);
    deliver();
    EXPECT_TRUE(monitor->isRunning);
    // Nothing is taken over from before the pause: the phase stays idle until a read comes, and
    // the cancelled request is not sent again.
    EXPECT_EQ(store.phase(), SuggestionPhase::idle());
    EXPECT_EQ(provider->calls.size(), 2u);
}

TEST_F(SuggestionEngineTest, ChangingTheExcludedApplicationsAsksForAFreshRead) {
    startMonitoring();
    // Forgets the refreshes so far, so that those counted below belong to the settings change.
    monitor->refreshes.clear();
    settings.setExcludedBundleIdentifiers(settings.excludedBundleIdentifiers() +
                                          QStringList{"org.example.Mail"});
    EXPECT_TRUE(monitor->refreshes.empty()) << "delivered in a later turn";
    deliver();
    EXPECT_EQ(monitor->refreshes,
              (std::vector<testing::ScriptedFocusMonitor::Refresh>{{false, FocusReadOrigin::poll}}));
    settings.setExcludedBundleIdentifiers(settings.excludedBundleIdentifiers());
    deliver();
    EXPECT_EQ(monitor->refreshes.size(), 1u) << "repeats are skipped";
}

TEST_F(SuggestionEngineTest, HotKeysAreHeldExactlyWhileTheyMeanSomething) {
    startMonitoring();
    EXPECT_TRUE(heldKeys().empty());
    read("");
    EXPECT_TRUE(heldKeys().empty()) << "an empty field";
    // One character is enough to hold key 1, though a request would still ask for more words.
    read("H");
    EXPECT_EQ(heldKeys(), std::set<GlobalHotKeys::Id>{1});
    read("");
    EXPECT_TRUE(heldKeys().empty());

    typeAndPause(longText);
    EXPECT_EQ(heldKeys(), std::set<GlobalHotKeys::Id>{1}) << "the card is closed";
    // Key 3 joins with the open card, and key 2 once there is a suggestion to accept.
    store.setIsCardOpen(true);
    deliver();
    EXPECT_EQ(heldKeys(), (std::set<GlobalHotKeys::Id>{1, 3})) << "analyzing with the card open";
    answer({complete(rewrite)});
    EXPECT_EQ(heldKeys(), (std::set<GlobalHotKeys::Id>{1, 2, 3}));
    store.dismiss();
    deliver();
    EXPECT_EQ(heldKeys(), std::set<GlobalHotKeys::Id>{1});

    // Without a field no key has a meaning, so all of them are released.
    monitor->send(FocusRead::none());
    deliver();
    EXPECT_TRUE(heldKeys().empty());
}

TEST_F(SuggestionEngineTest, AHotKeyAnotherProgramHoldsIsTriedAgainAtTheNextEvaluation) {
    // While another program holds the combination it cannot be registered; once it is free, the
    // next read is enough to get it, without a restart.
    hotKeys->setHeldElsewhere(keyCombination(CorvelleHotKey::toggleOrRequest), true);
    startMonitoring();
    read("Hello");
    EXPECT_TRUE(heldKeys().empty());
    hotKeys->setHeldElsewhere(keyCombination(CorvelleHotKey::toggleOrRequest), false);
    read("Hello there");
    EXPECT_EQ(heldKeys(), std::set<GlobalHotKeys::Id>{1});
}

TEST_F(SuggestionEngineTest, WrittenTextsAreRememberedAcrossLaunches) {
    // Set before the rebuild, because it stands for what an earlier launch left in the settings.
    // longText has 19 words and would be reviewed otherwise.
    settings.setWrittenTextFingerprints({ReviewMemory::textKey(longText)});
    rebuild();
    startMonitoring();
    typeAndPause(longText);
    clock.advance(10s);
    EXPECT_TRUE(provider->calls.empty());
}

TEST(ReplacingContextTest, EveryCaseTakesTheNewContext) {
    TextContext a;
    a.text = "a";
    TextContext b;
    b.text = "b";
    const Suggestion s{QUuid::createUuid(), a, "a", "A", "", {}};
    // sb differs from s in its context only: the id, the texts and the tells must survive, so that
    // ready and applying still mean the same suggestion.
    Suggestion sb = s;
    sb.context = b;
    using P = SuggestionPhase;
    EXPECT_EQ(replacingContext(P::watching(a), b), P::watching(b));
    EXPECT_EQ(replacingContext(P::analyzing(a, {{0, 1}}), b), P::analyzing(b, {{0, 1}}));
    EXPECT_EQ(replacingContext(P::streaming(a, "x"), b), P::streaming(b, "x"));
    EXPECT_EQ(replacingContext(P::ready(s), b), P::ready(sb));
    EXPECT_EQ(replacingContext(P::applying(s), b), P::applying(sb));
    EXPECT_EQ(replacingContext(P::polished(a), b), P::polished(b));
    EXPECT_EQ(replacingContext(P::tooLong(a, 5), b), P::tooLong(b, 5));
    EXPECT_EQ(replacingContext(P::applied(a, -2), b), P::applied(b, -2));
    EXPECT_EQ(replacingContext(P::copiedToClipboard(a), b), P::copiedToClipboard(b));
    // A failure without a context gets one, while idle has no place for one and stays idle.
    EXPECT_EQ(replacingContext(P::failed(std::nullopt, "m"), b), P::failed(b, "m"));
    EXPECT_EQ(replacingContext(P::idle(), b), P::idle());
}

} // namespace
} // namespace corvelle
