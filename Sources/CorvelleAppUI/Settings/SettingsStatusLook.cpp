/*
 * Turns a status into one of four fixed rows of texts, colours, symbol and tray picture. Only the
 * status's kind picks the row. The rows are function-local statics, built on the first call and
 * shared by later ones, so the returned reference stays valid until the process shuts down.
 */
#include "CorvelleAppUI/Settings/SettingsStatusLook.h"

namespace corvelle {

const SettingsStatusLook& SettingsStatusLook::of(const SettingsAppStatus& status) {
    using Picture = MenuBarIcon::Picture;
    // The values are positional and must follow the field order of the struct. The first three are
    // all strings, so swapping two of them would still compile and show the wrong text in each
    // place.
    static const SettingsStatusLook on{QStringLiteral("Corvelle is on"),
                                       QStringLiteral("On in every app"),
                                       QStringLiteral("On"),
                                       Theme::good(),
                                       true,
                                       Theme::accent(),
                                       QStringLiteral("checkmark"),
                                       Theme::accent(),
                                       Picture::mark};
    // The only row without a card wash: std::nullopt leaves the card plain.
    static const SettingsStatusLook paused{QStringLiteral("Paused"),
                                           QStringLiteral("Paused"),
                                           QStringLiteral("Paused"),
                                           ForegroundStyle::secondary(),
                                           false,
                                           Theme::ink3(),
                                           QStringLiteral("pause.fill"),
                                           std::nullopt,
                                           Picture::slashed};
    // Shares its short title, colours and dotted tray picture with the account row; the two longer
    // titles and the symbol tell them apart.
    static const SettingsStatusLook accessibility{QStringLiteral("Needs Accessibility"),
                                                  QStringLiteral("Needs Accessibility"),
                                                  QStringLiteral("Setup needed"),
                                                  Theme::warning(),
                                                  false,
                                                  Theme::warning(),
                                                  QStringLiteral("hand.raised.fill"),
                                                  Theme::warning(),
                                                  Picture::dotted};
    static const SettingsStatusLook account{QStringLiteral("Not signed in"),
                                            QStringLiteral("Not signed in"),
                                            QStringLiteral("Setup needed"),
                                            Theme::warning(),
                                            false,
                                            Theme::warning(),
                                            QStringLiteral("person.fill"),
                                            Theme::warning(),
                                            Picture::dotted};
    switch (status.kind()) {
    case SettingsAppStatus::Kind::on:
        return on;
    case SettingsAppStatus::Kind::paused:
        return paused;
    case SettingsAppStatus::Kind::needsAccessibility:
        return accessibility;
    // Leaves the switch instead of returning, so the function ends in a return on every path.
    // Without a default label, a compiler that checks switches can point out a kind added later.
    case SettingsAppStatus::Kind::needsAccount:
        break;
    }
    return account;
}

} // namespace corvelle
