/*
 * Checks the center that registers global hot keys and reports their presses, and the function
 * that picks the keys an open card claims. The fixture joins a center to a scripted system that
 * records requests, can hold a combination elsewhere and can simulate a press by id. A press
 * travels from the system through the center to onPress, which appends the key to a list the tests
 * compare. The raw value of a key doubles as its id with the system, hence the bare 1, 2 and 3.
 */
#include "CorvelleEngine/Engine/HotKeyCenter.h"
#include "CorvellePlatform/Scripted/ScriptedGlobalHotKeys.h"

#include <gtest/gtest.h>
#include <vector>

namespace corvelle {
namespace {

using Keys = std::set<CorvelleHotKey>;

class HotKeyCenterTest : public ::testing::Test {
protected:
    HotKeyCenterTest() {
        center.onPress = [this](CorvelleHotKey key) { presses.push_back(key); };
    }
    // Must stay above the center, which is initialized from it. The pointer is shared, so tests
    // can inspect the system after a center is gone.
    std::shared_ptr<ScriptedGlobalHotKeys> system = std::make_shared<ScriptedGlobalHotKeys>();
    HotKeyCenter center{system};
    std::vector<CorvelleHotKey> presses;
};

TEST_F(HotKeyCenterTest, RegistersEachKeyOnceWithItsCombination) {
    center.setRegistered(CorvelleHotKey::toggleOrRequest, true);
    center.setRegistered(CorvelleHotKey::toggleOrRequest, true);
    center.setRegistered(CorvelleHotKey::dismiss, false); // not registered: nothing
    // One request for three calls: repeating a registration asks the system nothing, and neither
    // does releasing a key that was not held.
    EXPECT_EQ(system->registrationRequests(), std::vector<GlobalHotKeys::Id>{1});
    ASSERT_EQ(system->registered().size(), 1u);
    EXPECT_EQ(system->registered().at(1), (KeyCombination{Qt::Key_P, Qt::ControlModifier | Qt::AltModifier}));

    center.setRegistered(CorvelleHotKey::accept, true);
    center.setRegistered(CorvelleHotKey::dismiss, true);
    EXPECT_EQ(system->registered().at(2),
              (KeyCombination{Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier}));
    // Dismiss is plain Escape without modifiers, unlike the other two keys.
    EXPECT_EQ(system->registered().at(3), (KeyCombination{Qt::Key_Escape, Qt::NoModifier}));
}

TEST_F(HotKeyCenterTest, ReportsPressesOfRegisteredKeysOnly) {
    center.setRegistered(CorvelleHotKey::accept, true);
    center.setRegistered(CorvelleHotKey::dismiss, true);
    // A press queued before its key was released, and ids that are no hot key of ours.
    center.setRegistered(CorvelleHotKey::accept, false);
    // Dismiss is still registered, so the center keeps listening, and it must drop these ids
    // itself instead of relying on the system.
    EXPECT_TRUE(system->press(2));
    EXPECT_TRUE(system->press(0));
    EXPECT_TRUE(system->press(9));
    EXPECT_TRUE(presses.empty());
    system->press(3);
    EXPECT_EQ(presses, std::vector<CorvelleHotKey>{CorvelleHotKey::dismiss});
}

TEST_F(HotKeyCenterTest, AKeyHeldElsewhereStaysUnregisteredUntilAskedAgain) {
    const auto combination = keyCombination(CorvelleHotKey::dismiss);
    system->setHeldElsewhere(combination, true);
    // The refusal shows only in isRegistered(): the call itself returns nothing the test could
    // check.
    center.setRegistered(CorvelleHotKey::dismiss, true);
    EXPECT_FALSE(center.isRegistered(CorvelleHotKey::dismiss));
    system->press(3);
    EXPECT_TRUE(presses.empty());

    system->setHeldElsewhere(combination, false);
    // Asking again must reach the system, so a refused key may not be remembered as registered;
    // the call would then be skipped as a repeat.
    center.setRegistered(CorvelleHotKey::dismiss, true);
    EXPECT_TRUE(center.isRegistered(CorvelleHotKey::dismiss));
    system->press(3);
    EXPECT_EQ(presses, std::vector<CorvelleHotKey>{CorvelleHotKey::dismiss});
}

TEST_F(HotKeyCenterTest, UnregisterAllReleasesKeysAndStopsListeningUntilTheNextRegistration) {
    // Building a center installs no handler; the first registration does.
    EXPECT_FALSE(system->hasPressHandler());
    center.setRegistered(CorvelleHotKey::toggleOrRequest, true);
    center.setRegistered(CorvelleHotKey::accept, true);
    EXPECT_TRUE(system->hasPressHandler());
    center.unregisterAll();
    EXPECT_TRUE(system->registered().empty());
    EXPECT_FALSE(system->hasPressHandler());
    EXPECT_FALSE(center.isListening());

    // unregisterAll() is no final shutdown: the next registration installs the handler again and
    // presses arrive as before.
    center.setRegistered(CorvelleHotKey::toggleOrRequest, true);
    EXPECT_TRUE(system->hasPressHandler());
    system->press(1);
    EXPECT_EQ(presses, std::vector<CorvelleHotKey>{CorvelleHotKey::toggleOrRequest});
}

TEST_F(HotKeyCenterTest, GoingAwayGivesEverythingBack) {
    // The fixture's own center has registered nothing, so whatever is held or listening here
    // belongs to this second one, and its destruction must release it.
    auto other = std::make_unique<HotKeyCenter>(system);
    other->setRegistered(CorvelleHotKey::dismiss, true);
    other.reset();
    EXPECT_TRUE(system->registered().empty());
    EXPECT_FALSE(system->hasPressHandler());
}

TEST(CorvelleHotKeyTest, RawValuesAndLabels) {
    EXPECT_EQ(hotKeyFromRawValue(1), CorvelleHotKey::toggleOrRequest);
    EXPECT_EQ(hotKeyFromRawValue(3), CorvelleHotKey::dismiss);
    // 0 and 4 lie just outside the raw values 1 to 3 and must give no key, since ids from the
    // system are not bound to be ours.
    EXPECT_EQ(hotKeyFromRawValue(0), std::nullopt);
    EXPECT_EQ(hotKeyFromRawValue(4), std::nullopt);
    EXPECT_EQ(displayString(CorvelleHotKey::toggleOrRequest), Shortcuts::reviewNow);
    EXPECT_EQ(displayString(CorvelleHotKey::accept), Shortcuts::accept);
    EXPECT_EQ(displayString(CorvelleHotKey::dismiss), Shortcuts::dismiss);
}

TEST(CorvelleHotKeyTest, ClaimedCardKeys) {
    TextContext placed{"Mail", "org.example.Mail", 42, "Hello there", {0, 11}, QRectF(10, 10, 100, 20)};
    // A context can be placed by its anchor rectangle or, failing that, by the frame of its
    // element. This one has only the frame, the next has neither.
    TextContext framed = placed;
    framed.anchorRect.reset();
    framed.elementFrame = QRectF(0, 0, 400, 300);
    TextContext unplaced = placed;
    unplaced.anchorRect.reset();
    const Suggestion suggestion{QUuid::createUuid(), placed, "Hello there", "Hi", "", {}};
    Suggestion unplacedSuggestion = suggestion;
    // In the ready phase the context comes from the suggestion, so the missing rectangle has to be
    // set up there.
    unplacedSuggestion.context = unplaced;

    const Keys none, dismiss{CorvelleHotKey::dismiss}, both{CorvelleHotKey::accept, CorvelleHotKey::dismiss};
    struct Case {
        const char* name;
        bool open;
        SuggestionPhase phase;
        Keys keys;
    };
    // A closed card claims nothing, even when ready. An open one claims dismiss once its phase has
    // a context with a rectangle, and accept as well only when ready: applying carries a
    // suggestion too, yet leaves accept unclaimed.
    const Case cases[] = {
        {"closed, ready", false, SuggestionPhase::ready(suggestion), none},
        {"closed, analyzing", false, SuggestionPhase::analyzing(placed), none},
        {"open, idle", true, SuggestionPhase::idle(), none},
        {"open, failed without context", true, SuggestionPhase::failed(std::nullopt, "x"), none},
        {"open, no rectangle", true, SuggestionPhase::ready(unplacedSuggestion), none},
        {"open, analyzing", true, SuggestionPhase::analyzing(placed), dismiss},
        {"open, streaming in a framed field", true, SuggestionPhase::streaming(framed, "Hi"), dismiss},
        {"open, applying", true, SuggestionPhase::applying(suggestion), dismiss},
        {"open, failed", true, SuggestionPhase::failed(placed, "x"), dismiss},
        {"open, too long", true, SuggestionPhase::tooLong(placed, 1200), dismiss},
        {"open, ready", true, SuggestionPhase::ready(suggestion), both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares whole sets, so a key claimed in excess fails just as a missing one does.
        EXPECT_EQ(claimedCardKeys(c.open, c.phase), c.keys);
    }
}

} // namespace
} // namespace corvelle
