#pragma once

#include <QString>
#include <array>
#include <optional>
#include <string_view>

namespace corvelle {

// The pages of the main window, identified by their raw values.
enum class MainWindowSection { home, behavior, apps, agents, account, permissions, about };

inline constexpr std::array<MainWindowSection, 7> allMainWindowSections{
    MainWindowSection::home,   MainWindowSection::behavior, MainWindowSection::apps,
    MainWindowSection::agents, MainWindowSection::account,  MainWindowSection::permissions,
    MainWindowSection::about};

std::string_view rawValue(MainWindowSection section);
// Exactly one of the raw values, letter case included.
std::optional<MainWindowSection> mainWindowSectionFromRawValue(std::string_view raw);

// The page's title in the sidebar and the window title.
QString title(MainWindowSection section);
// The name of the page's symbol (Symbols).
QString symbol(MainWindowSection section);

} // namespace corvelle
