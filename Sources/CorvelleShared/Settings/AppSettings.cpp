/*
 * Holds the user's settings in memory over a defaults domain. The constructor registers fallback
 * values and then reads each key once; after that the getters answer from the fields, and the
 * setters update a field and write it back under the same key. Published settings go through
 * publish(), which stores the field before the write runs, while the rest are assigned directly.
 * Enum values are saved as their raw strings, so loading and saving must agree on that form.
 */
#include "CorvelleShared/Settings/AppSettings.h"

#include "CorvellePlatform/Platform.h"
#include "CorvellePlatform/UserDefaults.h"
#include "CorvelleShared/Published.h"
#include "CorvelleShared/Settings/AppInfo.h"
#include "CorvelleShared/SharedInstance.h"

namespace corvelle {

namespace {

namespace Key {
// These strings are the saved format: after renaming one, the value saved under the old key is no
// longer read and the setting starts from its registered default.
const QString isEnabled = QStringLiteral("isEnabled");
const QString autoSuggest = QStringLiteral("autoSuggest");
const QString autoOpenCard = QStringLiteral("autoOpenCard");
const QString typingGaps = QStringLiteral("typingGaps");
const QString writtenTextFingerprints = QStringLiteral("writtenTextFingerprints");
const QString excludedBundleIdentifiers = QStringLiteral("excludedBundleIdentifiers");
const QString hasCompletedOnboarding = QStringLiteral("hasCompletedOnboarding");
const QString hasRegisteredLaunchAtLogin = QStringLiteral("hasRegisteredLaunchAtLogin");
const QString agentReviewMode = QStringLiteral("agentReviewMode");
const QString polishedAgents = QStringLiteral("polishedAgents");
const QString agentsTurnedOff = QStringLiteral("agentsTurnedOff");
} // namespace Key

// A string_view need not end in a zero byte, so the length is passed along with the pointer.
QString qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QVariantList toVariantList(const QList<double>& numbers) {
    QVariantList list;
    for (double number : numbers)
        list.append(number);
    return list;
}

QVariantList rawValues(const QList<AgentTool>& tools) {
    QVariantList list;
    for (AgentTool tool : tools)
        list.append(qstring(rawValue(tool)));
    return list;
}

// A list whose elements are all numbers (booleans are not numbers here).
std::optional<QList<double>> numberList(const UserDefaults& defaults, const QString& key) {
    // One unfit element rejects the whole list: 0.2 followed by a text gives nothing rather than a
    // list of 0.2 alone, and the constructor then starts with an empty list.
    const auto list = defaults.array(key);
    if (!list)
        return std::nullopt;
    QList<double> numbers;
    for (const auto& element : *list) {
        const int type = element.typeId();
        // The stored type itself is compared, not whether it converts: the text "3" would convert
        // to a double, yet it is refused, and so is a boolean.
        if (type != QMetaType::LongLong && type != QMetaType::Double)
            return std::nullopt;
        numbers.append(element.toDouble());
    }
    return numbers;
}

} // namespace

AppSettings::AppSettings(UserDefaults& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {
    // Registration has to come before the reads, because the boolean and mode reads below pass no
    // fallback of their own.
    defaults_.registerDefaults({
        {Key::isEnabled, true},
        {Key::autoSuggest, true},
        {Key::autoOpenCard, false},
        {Key::typingGaps, QVariantList{}},
        {Key::writtenTextFingerprints, QVariantList{}},
        {Key::excludedBundleIdentifiers, defaultExcludedBundleIdentifiers()},
        {Key::hasCompletedOnboarding, false},
        {Key::hasRegisteredLaunchAtLogin, false},
        {Key::agentReviewMode, qstring(rawValue(AgentReviewMode::automatic))},
        {Key::polishedAgents, QVariantList{}},
        {Key::agentsTurnedOff, QVariantList{}},
    });

    isEnabled_ = defaults_.boolean(Key::isEnabled);
    autoSuggest_ = defaults_.boolean(Key::autoSuggest);
    autoOpenCard_ = defaults_.boolean(Key::autoOpenCard);
    typingGaps_ = numberList(defaults_, Key::typingGaps).value_or(QList<double>{});
    writtenTextFingerprints_ = defaults_.stringArray(Key::writtenTextFingerprints).value_or(QStringList{});
    excludedBundleIdentifiers_ =
        defaults_.stringArray(Key::excludedBundleIdentifiers).value_or(defaultExcludedBundleIdentifiers());
    hasCompletedOnboarding_ = defaults_.boolean(Key::hasCompletedOnboarding);
    hasRegisteredLaunchAtLogin_ = defaults_.boolean(Key::hasRegisteredLaunchAtLogin);
    // Any other text, or none, reads as automatic. The literal must stay equal to the raw value of
    // AgentReviewMode::ask, which setAgentReviewMode writes.
    agentReviewMode_ = defaults_.string(Key::agentReviewMode) == QStringLiteral("ask")
                           ? AgentReviewMode::ask
                           : AgentReviewMode::automatic;
    // Repeated tools are kept here, so setPolishing has to remove every occurrence when it turns
    // one off. Unknown names are skipped in memory only; they leave the defaults when setPolishing
    // next writes the whole list.
    for (const auto& raw : defaults_.stringArray(Key::polishedAgents).value_or(QStringList{}))
        if (auto tool = agentToolFromRawValue(raw.toStdString()))
            polishedAgents_.append(*tool);
    // Unlike the loop above, this one also drops repeats: a stored list of A, B, A loads as A, B.
    for (const auto& raw : defaults_.stringArray(Key::agentsTurnedOff).value_or(QStringList{}))
        if (auto tool = agentToolFromRawValue(raw.toStdString()); tool && !agentsTurnedOff_.contains(*tool))
            agentsTurnedOff_.append(*tool);
}

AppSettings& AppSettings::shared() {
    // Platform::current().defaults is dereferenced when the store is built, so it must be set by
    // then.
    return SharedInstance<AppSettings>::get(
        [] { return std::unique_ptr<AppSettings>(new AppSettings(*Platform::current().defaults)); });
}

void AppSettings::setSharedForTesting(std::unique_ptr<AppSettings> instance) {
    SharedInstance<AppSettings>::replace(std::move(instance));
}

// Serves both as the registered value and as the constructor's fallback. A list the user has saved
// replaces it as a whole, so an entry added here does not reach a user who already has a saved
// list.
const QStringList& AppSettings::defaultExcludedBundleIdentifiers() {
    // Terminals, code editors and password managers, by their desktop entry ids on Linux (the
    // package's and, where it differs, the Flatpak's).
    static const QStringList identifiers{
        "org.gnome.Terminal",
        "org.gnome.Console",
        "org.kde.konsole",
        "dev.warp.Warp",
        "com.mitchellh.ghostty",
        "code",
        "cursor",
        "1password",
        "org.keepassxc.KeePassXC",
        "bitwarden",
        "com.bitwarden.desktop",
        "org.gnome.seahorse.Application",
    };
    return identifiers;
}

void AppSettings::setIsEnabled(bool value) {
    // publish() stores the field before it calls the lambda, so reading isEnabled_ there gives the
    // new value. The setters below that use publish() rely on the same order.
    publish(this, isEnabled_, value, &AppSettings::isEnabledChanged,
            [this] { defaults_.set(Key::isEnabled, isEnabled_); });
}

void AppSettings::setAutoSuggest(bool value) {
    publish(this, autoSuggest_, value, &AppSettings::autoSuggestChanged,
            [this] { defaults_.set(Key::autoSuggest, autoSuggest_); });
}

void AppSettings::setAutoOpenCard(bool value) {
    publish(this, autoOpenCard_, value, &AppSettings::autoOpenCardChanged,
            [this] { defaults_.set(Key::autoOpenCard, autoOpenCard_); });
}

void AppSettings::setTypingGaps(const QList<double>& value) {
    typingGaps_ = value;
    // The numbers are wrapped one by one as double variants, a type numberList() accepts when the
    // list is loaded again.
    defaults_.set(Key::typingGaps, toVariantList(typingGaps_));
}

void AppSettings::setWrittenTextFingerprints(const QStringList& value) {
    writtenTextFingerprints_ = value;
    defaults_.set(Key::writtenTextFingerprints, writtenTextFingerprints_);
}

void AppSettings::setExcludedBundleIdentifiers(const QStringList& value) {
    publish(this, excludedBundleIdentifiers_, value, &AppSettings::excludedBundleIdentifiersChanged,
            [this] { defaults_.set(Key::excludedBundleIdentifiers, excludedBundleIdentifiers_); });
}

void AppSettings::setHasCompletedOnboarding(bool value) {
    publish(this, hasCompletedOnboarding_, value, &AppSettings::hasCompletedOnboardingChanged,
            [this] { defaults_.set(Key::hasCompletedOnboarding, hasCompletedOnboarding_); });
}

void AppSettings::setHasRegisteredLaunchAtLogin(bool value) {
    hasRegisteredLaunchAtLogin_ = value;
    defaults_.set(Key::hasRegisteredLaunchAtLogin, value);
}

void AppSettings::setAgentReviewMode(AgentReviewMode value) {
    publish(this, agentReviewMode_, value, &AppSettings::agentReviewModeChanged,
            [this] { defaults_.set(Key::agentReviewMode, qstring(rawValue(agentReviewMode_))); });
}

bool AppSettings::isExcluded(const std::optional<QString>& bundleIdentifier) const {
    if (!bundleIdentifier)
        return false;
    // Tested apart from the list, so the application stays excluded even when the user empties the
    // list. Both comparisons are exact, letter case included.
    if (*bundleIdentifier == AppInfo::bundleIdentifier)
        return true;
    return excludedBundleIdentifiers_.contains(*bundleIdentifier);
}

void AppSettings::setPolishing(AgentTool tool, bool on) {
    // Changes are made on a copy, since observers notified by publish() may still read the old
    // list through polishedAgents().
    QList<AgentTool> tools = polishedAgents_;
    if (on) {
        if (tools.contains(tool))
            return;
        tools.append(tool);
    } else {
        tools.removeAll(tool);
    }
    publish(this, polishedAgents_, tools, &AppSettings::polishedAgentsChanged,
            [this] { defaults_.set(Key::polishedAgents, rawValues(polishedAgents_)); });
}

void AppSettings::setTurnedOff(AgentTool tool, bool off) {
    // Equal sides mean the tool is already in the wanted state, whether listed or not, so nothing
    // is written. Past this point an append cannot create a duplicate.
    if (off == agentsTurnedOff_.contains(tool))
        return;
    if (off)
        agentsTurnedOff_.append(tool);
    else
        agentsTurnedOff_.removeAll(tool);
    defaults_.set(Key::agentsTurnedOff, rawValues(agentsTurnedOff_));
}

} // namespace corvelle
