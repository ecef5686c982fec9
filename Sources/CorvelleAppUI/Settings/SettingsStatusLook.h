#pragma once

#include "CorvelleAppUI/Settings/SettingsAppStatus.h"
#include "CorvelleAppUI/Support/ForegroundStyle.h"
#include "CorvelleAppUI/Tray/MenuBarIcon.h"
#include "CorvelleShared/Theme/Theme.h"

#include <QString>
#include <optional>

namespace corvelle {

// How a status looks wherever it is shown, one row per status: the tray icon, the tray panel's
// status line, the Home page's card and the sidebar's footer all read it from here, so they
// never disagree.
struct SettingsStatusLook {
    // The tray icon's tooltip and the Home card's headline ("Corvelle is on").
    QString title;
    // The tray panel's status line ("On in every app").
    QString panelTitle;
    // The sidebar's footer ("On", "Setup needed").
    QString shortTitle;
    // The status dot of the panel and the sidebar, breathing while `pulsing`.
    ForegroundStyle dot;
    bool pulsing = false;
    // The Home card's disc, with `symbol` in white on it, and the faint wash over the card.
    AdaptiveColor orbFill;
    QString symbol;
    std::optional<AdaptiveColor> cardWash;
    // The tray icon's picture.
    MenuBarIcon::Picture trayPicture = MenuBarIcon::Picture::mark;

    static const SettingsStatusLook& of(const SettingsAppStatus& status);
};

} // namespace corvelle
