#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "CorvelleShared/AgentReview/AgentReviewStore.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Settings/UsageStats.h"
#include "CorvelleShared/Text/SuggestionStore.h"
#include "Support/QtApp.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

class SharedStoresTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureGuiApp();
        platform.install();
        resetStores();
    }
    void TearDown() override {
        resetStores();
        Platform::reset();
    }
    static void resetStores() {
        AppSettings::setSharedForTesting(nullptr);
        UsageStats::setSharedForTesting(nullptr);
        SuggestionStore::setSharedForTesting(nullptr);
        AgentReviewStore::setSharedForTesting(nullptr);
    }

    ScriptedPlatform platform;
};

TEST_F(SharedStoresTest, StoresAreMadeFromTheInstalledPlatform) {
    AppSettings::shared().setIsEnabled(false);
    EXPECT_EQ(platform.defaults().object("isEnabled"), QVariant(false));
    EXPECT_EQ(&AppSettings::shared(), &AppSettings::shared());
}

TEST_F(SharedStoresTest, ATestStartsFromAFreshInstance) {
    SuggestionStore::shared().setIsCardOpen(true);
    SuggestionStore::setSharedForTesting(nullptr);
    EXPECT_FALSE(SuggestionStore::shared().isCardOpen());

    auto injected = std::make_unique<SuggestionStore>();
    SuggestionStore* expected = injected.get();
    SuggestionStore::setSharedForTesting(std::move(injected));
    EXPECT_EQ(&SuggestionStore::shared(), expected);
}

} // namespace
} // namespace corvelle
