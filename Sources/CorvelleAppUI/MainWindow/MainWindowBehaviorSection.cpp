/*
 * Fills a settings page with two switches that mirror stored settings. Each switch first takes the
 * setting's present value and is then wired both ways: a flip goes to the setter, and a change
 * made elsewhere comes back and moves the switch. The class keeps no copy of either value, so the
 * settings object stays the single source.
 */
#include "CorvelleAppUI/MainWindow/MainWindowBehaviorSection.h"

#include "CorvelleAppUI/Support/SettingsDivider.h"
#include "CorvelleAppUI/Support/SettingsGroup.h"
#include "CorvelleAppUI/Support/SettingsRow.h"
#include "CorvelleAppUI/Support/ToggleSwitch.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Text/Models.h"

namespace corvelle {

// The shortcut is spliced in from Shortcuts::reviewNow, so the sentence names whatever combination
// that constant holds.
QString MainWindowBehaviorSection::suggestDetail() {
    return QStringLiteral(
               "Review your text when you pause typing. Corvelle learns your typing speed to pick the "
               "moment. When off, only ") +
           Shortcuts::reviewNow.toString() + QStringLiteral(" asks for a suggestion.");
}

MainWindowBehaviorSection::MainWindowBehaviorSection(AppSettings& settings, QWidget* parent)
    : SettingsPage(QStringLiteral("Behavior"), QStringLiteral("Decide when Corvelle speaks up."), parent) {
    auto* group = new SettingsGroup(QStringLiteral("Suggestions"), std::nullopt);

    suggest_ = new ToggleSwitch(QStringLiteral("Suggest automatically"));
    // The value is set before toggled is connected, so building the page writes nothing back to
    // the settings.
    suggest_->setOn(settings.autoSuggest());
    connect(suggest_, &ToggleSwitch::toggled, &settings, &AppSettings::setAutoSuggest);
    connect(&settings, &AppSettings::autoSuggestChanged, suggest_, &ToggleSwitch::setOn);
    group->addWidget(new SettingsRow(QStringLiteral("wand.and.sparkles"), Theme::accent(),
                                     QStringLiteral("Suggest automatically"), suggestDetail(), suggest_));
    group->addWidget(new SettingsDivider(52));

    openCard_ = new ToggleSwitch(QStringLiteral("Open the card automatically"));
    openCard_->setOn(settings.autoOpenCard());
    connect(openCard_, &ToggleSwitch::toggled, &settings, &AppSettings::setAutoOpenCard);
    connect(&settings, &AppSettings::autoOpenCardChanged, openCard_, &ToggleSwitch::setOn);
    group->addWidget(new SettingsRow(
        QStringLiteral("rectangle.portrait.and.arrow.forward"), Theme::accent(),
        QStringLiteral("Open the card automatically"),
        QStringLiteral(
            "Show the full suggestion as soon as it's ready, instead of a small indicator you click."),
        openCard_));
    addWidget(group);
}

} // namespace corvelle
