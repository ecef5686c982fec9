// The main road end to end on a private desktop: a real field application, the real
// accessibility text access (reading and writing back), the real service client against the fake
// rewrite service over HTTP, and the real engine on the system clock with a short typing pause.
#include "CorvelleEngine/API/CorvelleAPI.h"
#include "CorvelleEngine/Engine/SuggestionEngine.h"
#include "CorvellePlatform/MemoryUserDefaults.h"
#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Settings/UsageStats.h"
#include "CorvelleShared/Text/SuggestionStore.h"
#include "Support/DesktopApp.h"
#include "Support/EventLoop.h"
#include "Support/FakeRewriteService.h"
#include "Support/FieldApp.h"
#include "Support/MemorySessionTokens.h"
#include "Support/XTestKeyboard.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvelle::testing {
namespace {

auto* const desktopApp = registerDesktopApp(/*accessibility=*/true);

const QString sentence =
    "i wanted to ask if you could maybe send me the report from last week when you have time";
const QString rewrite = "Could you send me last week's report when you have time?";

QByteArray event(nlohmann::json value) {
    return QByteArray::fromStdString(value.dump());
}

class EngineEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = desktopApp->skipReason(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_EQ(desktopApp->failure(), "");
        // The system's services on this desktop: accessibility, keyboard, clipboard, hot keys, clocks.
        static const Platform system = Platform::system();
        Platform::install(system);
    }
    void TearDown() override { Platform::reset(); }
};

TEST_F(EngineEndToEndTest, ATypedSentenceIsReviewedAndTheAcceptedRewriteLandsInTheField) {
    FakeRewriteService service;
    service.rewriteStream = FakeRewriteService::eventStream({
        event({{"type", "update"}, {"revised", "Could you send me"}, {"rationale", ""}}),
        event({{"type", "done"},
               {"result", "rewrite"},
               {"revised", rewrite.toStdString()},
               {"rationale", "Direct"}}),
    });
    auto tokens = std::make_shared<MemorySessionTokens>();
    tokens->token = service.grantSession();
    CorvelleAPI api(APIConfiguration{service.baseURL(), std::nullopt}, CorvelleAPI::sharedSession(), tokens,
                    &APITransport::liveRequestID, &QDateTime::currentDateTimeUtc, nullptr,
                    Platform::current().monotonic);

    MemoryUserDefaults defaults;
    AppSettings settings(defaults);
    // A learned quick typist: the shortest pause, 0.8 s.
    settings.setTypingGaps(QList<double>(8, 0.1));
    UsageStats stats(defaults, Calendar{});
    SuggestionStore store;
    SuggestionEngine engine(store, settings, stats, api.rewrites());

    FieldApp app(desktopApp->desktop(), FieldApp::Kind::qtTextEdit, 1, "Compose");
    ASSERT_EQ(app.failure(), "");
    ASSERT_TRUE(app.focus(0));
    engine.start();
    // The user turns accessibility on (as the permission step does); the engine's trust poll
    // notices within its 2 s.
    Platform::current().trust->request();
    ASSERT_TRUE(waitUntil([&] { return engine.isMonitoring(); }));
    ASSERT_TRUE(waitUntil([&] {
        return engine.field() && engine.field()->context.processIdentifier == app.pid();
    })) << "the engine never saw the field: monitoring "
        << engine.isMonitoring() << ", trusted " << engine.hasAccessibility() << ", phase "
        << int(store.phase().kind());

    XTestKeyboard keyboard(desktopApp->desktop().display());
    ASSERT_TRUE(keyboard.isOpen());
    keyboard.type(sentence);
    ASSERT_TRUE(waitUntil([&] { return store.phase().kind() == SuggestionPhase::Case::ready; }))
        << "phase " << int(store.phase().kind()) << ", field text "
        << app.text(0).value_or("?").toStdString();
    const Suggestion suggestion = *store.phase().suggestion();
    EXPECT_EQ(suggestion.original, sentence);
    EXPECT_EQ(suggestion.revised, rewrite);
    EXPECT_EQ(suggestion.context.processIdentifier, app.pid());
    EXPECT_EQ(service.count("/v1/rewrite"), 1) << "one review, after the pause";
    EXPECT_EQ(stats.suggestionsShown(), 1);

    store.accept();
    ASSERT_TRUE(waitUntil([&] { return store.phase().kind() == SuggestionPhase::Case::applied; }))
        << "phase " << int(store.phase().kind());
    EXPECT_EQ(app.text(0), rewrite);
    EXPECT_EQ(stats.suggestionsAccepted(), 1);
    // The applied phase gives way to watching the field, which now holds the rewrite (on a busy
    // machine a slow read may hold the field's next reading back for a few seconds).
    ASSERT_TRUE(waitUntil([&] {
        return store.phase().kind() == SuggestionPhase::Case::watching && store.phase().context() &&
               store.phase().context()->text == rewrite;
    })) << "phase " << int(store.phase().kind());
    EXPECT_EQ(service.count("/v1/rewrite"), 1) << "the application's own text is not reviewed";
    engine.stop();
}

} // namespace
} // namespace corvelle::testing
