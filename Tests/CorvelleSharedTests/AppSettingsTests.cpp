/*
 * Checks the settings over an in-memory defaults domain that counts its saves, so a test can tell
 * what was read, what was written and how often. Building `AppSettings` loads each value or falls
 * back to its default without writing. Setters of published settings signal first, while the
 * getter still gives the old value, and then store; a few other settings are stored without a
 * signal. The remaining tests cover subscribing to a setting, the raw values of the review mode
 * and the application's name and version.
 */
#include "CorvellePlatform/MemoryUserDefaults.h"
#include "CorvelleShared/Published.h"
#include "CorvelleShared/Settings/AppInfo.h"
#include "CorvelleShared/Settings/AppSettings.h"

#include <QCoreApplication>
#include <functional>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

TEST(AppSettings, EmptyDefaultsGiveEveryDefaultAndWriteNothing) {
    MemoryUserDefaults defaults;
    AppSettings settings(defaults);
    EXPECT_TRUE(settings.isEnabled());
    EXPECT_TRUE(settings.autoSuggest());
    EXPECT_FALSE(settings.autoOpenCard());
    EXPECT_TRUE(settings.typingGaps().isEmpty());
    EXPECT_TRUE(settings.writtenTextFingerprints().isEmpty());
    // The list's length and both its ends are checked as well, so an accidental change to the
    // default list shows up here.
    EXPECT_EQ(settings.excludedBundleIdentifiers(), AppSettings::defaultExcludedBundleIdentifiers());
    EXPECT_EQ(settings.excludedBundleIdentifiers().size(), 12);
    EXPECT_EQ(settings.excludedBundleIdentifiers().first(), "org.gnome.Terminal");
    EXPECT_EQ(settings.excludedBundleIdentifiers().last(), "org.gnome.seahorse.Application");
    EXPECT_FALSE(settings.hasCompletedOnboarding());
    EXPECT_FALSE(settings.hasRegisteredLaunchAtLogin());
    EXPECT_EQ(settings.agentReviewMode(), AgentReviewMode::automatic);
    EXPECT_TRUE(settings.polishedAgents().isEmpty());
    EXPECT_EQ(defaults.saveCount(), 0);
    // Registered defaults are not stored values: the domain answers with them when asked for a
    // key, yet nothing has been saved.
    EXPECT_TRUE(defaults.storedValues().isEmpty());
    // The defaults are registered, so other readers of the domain see them too.
    EXPECT_TRUE(defaults.boolean("autoSuggest"));
    EXPECT_EQ(defaults.string("agentReviewMode"), "automatic");
}

TEST(AppSettings, StoredValuesLoadOrFallBackWithoutAnyWrite) {
    using Check = std::function<void(const AppSettings&)>;
    using Tools = QList<AgentTool>;
    // Some checks below capture this list by reference, so it has to be declared before the table
    // and live as long as it.
    const auto defaultsList = AppSettings::defaultExcludedBundleIdentifiers();
    struct Case {
        const char* key;
        QVariant stored;
        Check check;
    };
    // Three rules run through the table. Switches also accept words and numbers such as "NO",
    // "true" and 1. A list with one element of the wrong type is dropped whole, so {1, "2"} gives
    // no typing gaps and {"a", 1} gives the default exclusions. An empty list is a value in its
    // own right and does not bring the default back.
    const Case cases[] = {
        {"isEnabled", false, [](auto& s) { EXPECT_FALSE(s.isEnabled()); }},
        {"isEnabled", "NO", [](auto& s) { EXPECT_FALSE(s.isEnabled()); }},
        {"hasCompletedOnboarding", "YES", [](auto& s) { EXPECT_TRUE(s.hasCompletedOnboarding()); }},
        {"autoOpenCard", "true", [](auto& s) { EXPECT_TRUE(s.autoOpenCard()); }},
        {"autoOpenCard", "1", [](auto& s) { EXPECT_TRUE(s.autoOpenCard()); }},
        {"autoOpenCard", 1, [](auto& s) { EXPECT_TRUE(s.autoOpenCard()); }},
        {"hasRegisteredLaunchAtLogin", true, [](auto& s) { EXPECT_TRUE(s.hasRegisteredLaunchAtLogin()); }},
        {"agentReviewMode", "ask", [](auto& s) { EXPECT_EQ(s.agentReviewMode(), AgentReviewMode::ask); }},
        {"agentReviewMode", "Ask",
         [](auto& s) { EXPECT_EQ(s.agentReviewMode(), AgentReviewMode::automatic); }},
        {"agentReviewMode", 1, [](auto& s) { EXPECT_EQ(s.agentReviewMode(), AgentReviewMode::automatic); }},
        {"agentReviewMode", QStringList{"ask"},
         [](auto& s) { EXPECT_EQ(s.agentReviewMode(), AgentReviewMode::automatic); }},
        {"polishedAgents", QStringList{"cursor", "emacs", "cursor"},
         [](auto& s) {
             // An unknown agent name is skipped on its own and leaves the rest of the list alone,
             // unlike an element of the wrong type. Duplicates are kept.
             EXPECT_EQ(s.polishedAgents(), Tools({AgentTool::cursor, AgentTool::cursor}));
         }},
        {"polishedAgents", QStringList{"vscode", "Cursor", "claude-code"},
         [](auto& s) {
             // Names are matched with their letter case, so "Cursor" is as unknown as "emacs"; the
             // other two keep their stored order.
             EXPECT_EQ(s.polishedAgents(), Tools({AgentTool::vsCode, AgentTool::claudeCode}));
         }},
        {"polishedAgents", QVariantList{"cursor", 2},
         [](auto& s) { EXPECT_TRUE(s.polishedAgents().isEmpty()); }},
        {"polishedAgents", "cursor", [](auto& s) { EXPECT_TRUE(s.polishedAgents().isEmpty()); }},
        {"excludedBundleIdentifiers", QVariantList{"a", 1},
         [&](auto& s) { EXPECT_EQ(s.excludedBundleIdentifiers(), defaultsList); }},
        {"excludedBundleIdentifiers", "a",
         [&](auto& s) { EXPECT_EQ(s.excludedBundleIdentifiers(), defaultsList); }},
        {"excludedBundleIdentifiers", QVariantList{},
         [](auto& s) { EXPECT_TRUE(s.excludedBundleIdentifiers().isEmpty()); }},
        {"excludedBundleIdentifiers", QStringList{"b", "a", "b"},
         [](auto& s) {
             // Neither sorted nor freed of duplicates: the list comes back as it was stored.
             EXPECT_EQ(s.excludedBundleIdentifiers(), QStringList({"b", "a", "b"}));
         }},
        {"typingGaps", QVariantList{1, 0.25},
         [](auto& s) {
             // A whole number is accepted and read as a double, while `true` is refused further
             // down although it could be converted to one.
             EXPECT_EQ(s.typingGaps(), QList<double>({1.0, 0.25}));
         }},
        {"typingGaps", QVariantList{1, "2"}, [](auto& s) { EXPECT_TRUE(s.typingGaps().isEmpty()); }},
        {"typingGaps", QVariantList{true}, [](auto& s) { EXPECT_TRUE(s.typingGaps().isEmpty()); }},
        {"typingGaps", 0.5, [](auto& s) { EXPECT_TRUE(s.typingGaps().isEmpty()); }},
        {"writtenTextFingerprints", QStringList{"f1"},
         [](auto& s) { EXPECT_EQ(s.writtenTextFingerprints(), QStringList{"f1"}); }},
        {"writtenTextFingerprints", QVariantList{"f1", QVariantList{}},
         [](auto& s) { EXPECT_TRUE(s.writtenTextFingerprints().isEmpty()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.toString().toStdString());
        // Each case gets a domain of its own holding just the one key, so no case can influence
        // the next.
        MemoryUserDefaults defaults({{c.key, c.stored}});
        AppSettings settings(defaults);
        c.check(settings);
        EXPECT_EQ(defaults.saveCount(), 0);
        // A value that could not be used stays as it was: "Ask" is read as automatic but not
        // corrected in the domain. The comparison uses the normalized form, since that is what the
        // domain holds.
        EXPECT_EQ(defaults.storedValues().value(c.key), *UserDefaults::normalized(c.stored));
    }
}

// Records what observers see while a signal is emitted: the new value and the getter's answer.
struct Observed {
    int willChange = 0;
    QList<QString> seen;
};

TEST(AppSettings, PublishedSettingsSignalBeforeStoringAndWriteEveryAssignment) {
    MemoryUserDefaults defaults;
    AppSettings settings(defaults);
    Observed observed;
    // Counts the general signal, which comes along with each specific one. The handlers below
    // write down the new value and what the getter answers at that moment.
    QObject::connect(&settings, &AppSettings::willChange, [&] { ++observed.willChange; });
    QObject::connect(&settings, &AppSettings::isEnabledChanged, [&](bool value) {
        observed.seen.append(QString("isEnabled %1 was %2").arg(value).arg(settings.isEnabled()));
    });
    QObject::connect(&settings, &AppSettings::excludedBundleIdentifiersChanged,
                     [&](const QStringList& value) {
                         observed.seen.append(QString("excluded %1 was %2")
                                                  .arg(value.size())
                                                  .arg(settings.excludedBundleIdentifiers().size()));
                     });
    QObject::connect(&settings, &AppSettings::agentReviewModeChanged, [&](AgentReviewMode value) {
        observed.seen.append(
            QString("mode %1 was %2")
                .arg(QString::fromStdString(std::string(rawValue(value))))
                .arg(QString::fromStdString(std::string(rawValue(settings.agentReviewMode())))));
    });

    settings.setIsEnabled(true); // unchanged value: still published and written
    settings.setIsEnabled(false);
    settings.setExcludedBundleIdentifiers({"x"});
    settings.setAgentReviewMode(AgentReviewMode::ask);
    // The second half of each entry is the old value: turning the switch off reads "0 was 1", and
    // the one-element exclusion list is announced while the getter still returns the 12 defaults.
    EXPECT_EQ(observed.seen, QList<QString>({"isEnabled 1 was 1", "isEnabled 0 was 1", "excluded 1 was 12",
                                             "mode ask was automatic"}));
    EXPECT_EQ(observed.willChange, 4);
    // Four assignments, four saves. The first assigned the value already in place and is counted
    // like the others.
    EXPECT_EQ(defaults.saveCount(), 4);
    // The domain now holds the three keys that were assigned and no others; settings still at
    // their defaults do not appear. Lists are stored as variant lists and the mode as its raw
    // text.
    EXPECT_EQ(defaults.storedValues(), QVariantMap({{"isEnabled", false},
                                                    {"excludedBundleIdentifiers", QVariantList{"x"}},
                                                    {"agentReviewMode", "ask"}}));

    // The unpublished settings are written at once and signal nothing.
    settings.setTypingGaps({0.5, 2});
    settings.setWrittenTextFingerprints({"abc"});
    settings.setHasRegisteredLaunchAtLogin(true);
    EXPECT_EQ(observed.willChange, 4);
    // The three setters above were stored although the signal count stayed at 4, so a user
    // interface that listens for changes does not hear of these settings.
    EXPECT_EQ(defaults.storedValues().value("typingGaps"), QVariant(QVariantList{0.5, 2.0}));
    // The 2 was given as an integer but must be stored as a double, so that the elements of the
    // list share one type.
    EXPECT_EQ(defaults.storedValues().value("typingGaps").toList()[1].typeId(), QMetaType::Double);
    EXPECT_EQ(defaults.storedValues().value("writtenTextFingerprints"), QVariant(QVariantList{"abc"}));
    EXPECT_EQ(defaults.storedValues().value("hasRegisteredLaunchAtLogin"), QVariant(true));

    settings.setAutoSuggest(false);
    settings.setAutoOpenCard(true);
    settings.setHasCompletedOnboarding(true);
    // The four from before plus one for each of the last three assignments.
    EXPECT_EQ(observed.willChange, 7);

    // A new store over the same domain reads everything back.
    AppSettings reloaded(defaults);
    // Builds on everything assigned above: each setting must survive the way through its stored
    // form, published or not.
    EXPECT_FALSE(reloaded.isEnabled());
    EXPECT_FALSE(reloaded.autoSuggest());
    EXPECT_TRUE(reloaded.autoOpenCard());
    EXPECT_TRUE(reloaded.hasCompletedOnboarding());
    EXPECT_TRUE(reloaded.hasRegisteredLaunchAtLogin());
    EXPECT_EQ(reloaded.typingGaps(), QList<double>({0.5, 2}));
    EXPECT_EQ(reloaded.writtenTextFingerprints(), QStringList{"abc"});
    EXPECT_EQ(reloaded.excludedBundleIdentifiers(), QStringList{"x"});
    EXPECT_EQ(reloaded.agentReviewMode(), AgentReviewMode::ask);
}

TEST(AppSettings, SetPolishingKeepsOrderAndPublishesAsTheRulesSay) {
    // Starts with a duplicate and an unknown name. Loading leaves two entries for cursor and drops
    // "nothing".
    MemoryUserDefaults defaults({{"polishedAgents", QStringList{"cursor", "nothing", "cursor"}}});
    AppSettings settings(defaults);
    int published = 0;
    QObject::connect(&settings, &AppSettings::polishedAgentsChanged, [&] { ++published; });
    EXPECT_TRUE(settings.isPolishing(AgentTool::cursor));

    // Already on, so nothing is published or saved, and the duplicate stays as well.
    settings.setPolishing(AgentTool::cursor, true);
    EXPECT_EQ(published, 0);
    EXPECT_EQ(defaults.saveCount(), 0);

    settings.setPolishing(AgentTool::cursor, false);
    EXPECT_EQ(published, 1);
    // Switching off removes every entry of the agent, not just the first; otherwise it would still
    // count as on.
    EXPECT_TRUE(settings.polishedAgents().isEmpty());
    // The whole list is written back from memory, so the unknown name that loading skipped
    // disappears from the domain too.
    EXPECT_EQ(defaults.storedValues().value("polishedAgents"), QVariant(QVariantList{}));

    // Switching off an agent that is not in the list publishes and saves all the same, unlike
    // switching on one that is already there.
    settings.setPolishing(AgentTool::vsCode, false);
    EXPECT_EQ(published, 2);
    EXPECT_EQ(defaults.saveCount(), 2);

    // New agents go to the end, so the stored list shows the order in which they were switched on.
    settings.setPolishing(AgentTool::claudeDesktop, true);
    settings.setPolishing(AgentTool::claudeCode, true);
    EXPECT_EQ(defaults.storedValues().value("polishedAgents"),
              QVariant(QVariantList{"claude-desktop", "claude-code"}));
    EXPECT_FALSE(settings.isPolishing(AgentTool::vsCode));
}

TEST(AppSettings, ExclusionCoversTheListAndTheApplicationItself) {
    MemoryUserDefaults defaults;
    AppSettings settings(defaults);
    // Without an identifier there is nothing to compare, and the answer is "not excluded".
    EXPECT_FALSE(settings.isExcluded(std::nullopt));
    EXPECT_TRUE(settings.isExcluded(QString("org.gnome.Terminal")));
    // The comparison is exact: a different letter case or a trailing space makes it another
    // application.
    EXPECT_FALSE(settings.isExcluded(QString("org.gnome.terminal")));
    EXPECT_FALSE(settings.isExcluded(QString("org.gnome.Terminal ")));
    EXPECT_TRUE(settings.isExcluded(AppInfo::bundleIdentifier));
    settings.setExcludedBundleIdentifiers({});
    EXPECT_FALSE(settings.isExcluded(QString("org.gnome.Terminal")));
    // The application's own identifier is excluded apart from the list, so emptying the list
    // cannot make it act on its own windows.
    EXPECT_TRUE(settings.isExcluded(AppInfo::bundleIdentifier));
}

TEST(AppSettings, StoresOverSeparateDomainsAreIndependent) {
    MemoryUserDefaults first, second;
    AppSettings a(first), b(second);
    a.setIsEnabled(false);
    a.setPolishing(AgentTool::cursor, true);
    EXPECT_TRUE(b.isEnabled());
    // A new store over the second domain reads that domain afresh, which rules out a value shared
    // behind the two objects.
    EXPECT_TRUE(AppSettings(second).isEnabled());
    EXPECT_TRUE(b.polishedAgents().isEmpty());
    // Three reads and two constructions over this domain have left nothing in it.
    EXPECT_TRUE(second.storedValues().isEmpty());
}

TEST(Published, SubscribeStartsWithTheCurrentValue) {
    MemoryUserDefaults defaults;
    AppSettings settings(defaults);
    QList<bool> values;
    QObject context;
    // Calls the function at once with the current value and then for each signal. The new value
    // has to come from the signal's argument, since the getter still gives the old one at that
    // moment.
    subscribe(&settings, &AppSettings::isEnabled, &AppSettings::isEnabledChanged, &context,
              [&](bool value) { values.append(value); });
    settings.setIsEnabled(false);
    settings.setIsEnabled(false);
    // The first `true` comes from subscribing. Assigning `false` twice gives two calls, because an
    // unchanged value is published too.
    EXPECT_EQ(values, QList<bool>({true, false, false}));
}

TEST(AgentReviewMode, RawValuesAreExact) {
    EXPECT_EQ(allAgentReviewModes[0], AgentReviewMode::automatic);
    // Each mode must survive the way to its text and back, including modes added to the list
    // later.
    for (auto mode : allAgentReviewModes)
        EXPECT_EQ(agentReviewModeFromRawValue(rawValue(mode)), mode);
    // Other letter case, empty text and a leading space are refused rather than tidied up. That is
    // how a stored "Ask" ends up as the default mode.
    for (const char* raw : {"Ask", "AUTOMATIC", "", " ask"})
        EXPECT_EQ(agentReviewModeFromRawValue(raw), std::nullopt);
}

TEST(AppInfo, VersionIsTheDeclaredOneOrDev) {
    EXPECT_EQ(AppInfo::name, "Corvelle");
    EXPECT_EQ(AppInfo::tagline, "Say it clearly, the first time.");
    // The version belongs to the whole process, so the test sets it itself before checking. An
    // empty one counts as not declared: `bundleVersion` gives nothing and `version` falls back to
    // "dev".
    QCoreApplication::setApplicationVersion("");
    EXPECT_EQ(AppInfo::bundleVersion(), std::nullopt);
    EXPECT_EQ(AppInfo::version(), "dev");
    QCoreApplication::setApplicationVersion("1.4.2");
    EXPECT_EQ(AppInfo::version(), "1.4.2");
    // Puts the empty version back, so that tests running later in the same process do not see
    // 1.4.2.
    QCoreApplication::setApplicationVersion("");
}

} // namespace
} // namespace corvelle
