/*
 * Lists installed and running applications by joining the desktop entries with their icons and
 * with the processes that own X11 client windows. While loadedEntries gives no index, lookups come
 * back empty, and running processes are listed without a name or icon from an entry. Callers
 * therefore ask again when observeCatalogue reports a change.
 */
#include "CorvellePlatform/Linux/DesktopApplications.h"

#include "CorvellePlatform/ApplicationIdentity.h"
#include "CorvellePlatform/Linux/DesktopIcons.h"
#include "CorvellePlatform/Linux/X11Desktop.h"

#include <QHash>
#include <memory>

namespace corvelle {

namespace {

InstalledApplication made(const ApplicationIdentity::DesktopEntry& entry, const QStringList& nameKeys) {
    return {entry.id, ApplicationIdentity::localizedNameByKeys(entry, nameKeys),
            DesktopIcons::icon(entry.icon)};
}

QStringList userNameKeys() {
    return ApplicationIdentity::nameKeys(ApplicationIdentity::userLanguages());
}

} // namespace

std::optional<InstalledApplication> DesktopApplications::application(const QString& identifier) {
    if (const auto index = ApplicationIdentity::loadedEntries())
        if (const auto* entry = index->find(identifier))
            return made(*entry, userNameKeys());
    // None stands for both cases, an index that is not there and an identifier it does not know.
    return std::nullopt;
}

QList<InstalledApplication> DesktopApplications::all() {
    const auto index = ApplicationIdentity::loadedEntries();
    if (!index)
        return {};
    // The name keys depend on the user's languages and not on the entry, so they are worked out
    // once for the whole list.
    const QStringList keys = userNameKeys();
    QList<InstalledApplication> applications;
    applications.reserve(index->entries.size());
    // Entries marked noDisplay are left out of this list, yet application() still finds them by
    // identifier, so a running one gets its name and icon.
    for (const auto& entry : index->entries)
        if (!entry.noDisplay)
            applications << made(entry, keys);
    return applications;
}

bool DesktopApplications::isLoaded() {
    // The answer is the flag loadedEntries sets, not whether it returned an index.
    bool fresh = false;
    ApplicationIdentity::loadedEntries(&fresh);
    return fresh;
}

Subscription DesktopApplications::observeCatalogue(std::function<void()> changed) {
    // Both subscriptions share one handler, so it may be called once for the entries and again for
    // the icons. Cancelling the returned subscription ends both.
    auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    auto entries =
        std::make_shared<Subscription>(ApplicationIdentity::observeEntries([shared] { (*shared)(); }));
    auto icons = std::make_shared<Subscription>(DesktopIcons::observeLoaded([shared] { (*shared)(); }));
    return Subscription([entries, icons] {
        entries->cancel();
        icons->cancel();
    });
}

QList<WindowedApplication> DesktopApplications::running() {
    QList<WindowedApplication> applications;
    // These caches last for one call. They hold optionals so that a failed lookup is remembered
    // too, and processes with the same identifier share one lookup of the entry and its icon.
    QHash<int32_t, std::optional<QString>> identifiers;
    QHash<QString, std::optional<InstalledApplication>> installed;
    for (const int32_t process : X11Desktop::clientWindowProcesses()) {
        if (!identifiers.contains(process))
            identifiers.insert(process, ApplicationIdentity::ofProcess(process));
        WindowedApplication application{process, identifiers.value(process), std::nullopt, {}};
        if (application.identifier) {
            if (!installed.contains(*application.identifier))
                installed.insert(*application.identifier, this->application(*application.identifier));
            if (const auto& entry = installed.value(*application.identifier)) {
                // An entry with an empty name leaves the name unset but still supplies its icon.
                if (!entry->name.isEmpty())
                    application.name = entry->name;
                application.icon = entry->icon;
            }
        }
        applications << application;
    }
    return applications;
}

// This follows the client list alone; names and icons that arrive later are announced through
// observeCatalogue.
Subscription DesktopApplications::observeRunning(std::function<void()> changed) {
    return X11Desktop::watchClientList(std::move(changed));
}

} // namespace corvelle
