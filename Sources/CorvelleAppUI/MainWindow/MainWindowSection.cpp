/*
 * Maps each page of the main window to its raw value, title and symbol name through two constant
 * tables. A new page needs an entry in both tables as well as in allMainWindowSections.
 */
#include "CorvelleAppUI/MainWindow/MainWindowSection.h"

#include "CorvelleAgents/RawValueTable.h"

namespace corvelle {

namespace {

constexpr RawValueTable<MainWindowSection, 7> rawValues{{{
    {MainWindowSection::home, "home"},
    {MainWindowSection::behavior, "behavior"},
    {MainWindowSection::apps, "apps"},
    {MainWindowSection::agents, "agents"},
    {MainWindowSection::account, "account"},
    {MainWindowSection::permissions, "permissions"},
    {MainWindowSection::about, "about"},
}}};

struct Presentation {
    const char16_t* title;
    const char16_t* symbol;
};

// In the order of the cases.
constexpr std::array<Presentation, 7> presentations{{
    {u"Home", u"house"},
    {u"Behavior", u"slider.horizontal.3"},
    {u"Apps", u"square.grid.2x2"},
    {u"AI Agents", u"paperplane"},
    {u"Account", u"person.crop.circle"},
    {u"Permissions", u"hand.raised"},
    {u"About", u"info.circle"},
}};

} // namespace

std::string_view rawValue(MainWindowSection section) {
    return rawValues.raw(section);
}

std::optional<MainWindowSection> mainWindowSectionFromRawValue(std::string_view raw) {
    return rawValues.parse(raw);
}

// The enum value is the index, unchecked: agents is 3 and gives "AI Agents". Reordering the cases
// without reordering the table would put titles and symbols on the wrong pages.
QString title(MainWindowSection section) {
    return QString::fromUtf16(presentations[size_t(section)].title);
}

QString symbol(MainWindowSection section) {
    return QString::fromUtf16(presentations[size_t(section)].symbol);
}

} // namespace corvelle
