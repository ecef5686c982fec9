/*
 * Decides whether a running application is built on Chromium and remembers the answer for each
 * process number. isChromiumBased() first looks in the cache, then compares the bundle identifier
 * with a fixed list, and goes to the disk for runtime files only if that gives no match. The cache
 * is the one piece of mutable state, shared by the lookup, forget() and resetCacheForTesting(); it
 * has no lock, so these calls must not overlap on different threads.
 */
#include "CorvelleEngine/Accessibility/AppKind.h"

#include <QDir>
#include <QFileInfo>
#include <map>

namespace corvelle::AppKind {

namespace {
std::map<int32_t, bool>& chromiumByPID() {
    static std::map<int32_t, bool> cache;
    return cache;
}
} // namespace

const QSet<QString>& chromiumBundleIdentifiers() {
    static const QSet<QString> identifiers{
        "com.google.Chrome", "com.google.Chrome.beta", "com.google.Chrome.canary", "org.chromium.Chromium",
        "com.microsoft.edgemac", "com.brave.Browser", "company.thebrowser.Browser", "com.vivaldi.Vivaldi",
        "com.operasoftware.Opera", "com.tinyspeck.slackmacgap", "com.hnc.Discord", "com.microsoft.teams2",
        "notion.id", "com.figma.Desktop", "com.linear", "md.obsidian",
        // The same applications under their Linux desktop entry ids (distribution packages and
        // Flatpak).
        "google-chrome", "google-chrome-beta", "google-chrome-unstable", "chromium", "chromium-browser",
        "microsoft-edge", "brave-browser", "vivaldi-stable", "opera", "slack", "com.slack.Slack", "discord",
        "com.discordapp.Discord", "obsidian", "md.obsidian.Obsidian", "com.microsoft.Edge",
        "com.vivaldi.Vivaldi"};
    return identifiers;
}

const QStringList& chromiumRuntimeMarkers() {
    // A program built on the Chromium runtime ships the runtime's own files beside it, either
    // loose in its folder or inside a framework folder of their own.
    static const QStringList markers{"Contents/Frameworks/Electron Framework.framework",
                                     "Contents/Frameworks/Chromium Embedded Framework.framework",
                                     "Contents/Frameworks/Google Chrome Framework.framework",
                                     "Contents/Frameworks/Microsoft Edge Framework.framework",
                                     "Contents/Frameworks/Brave Browser Framework.framework",
                                     "Contents/Frameworks/Vivaldi Framework.framework",
                                     "v8_context_snapshot.bin",
                                     "libcef.so",
                                     "chrome_100_percent.pak"};
    return markers;
}

bool isChromiumBased(const std::optional<RunningApplication>& application) {
    // No application gives false and is not cached, as there is no process number to store it
    // under.
    if (!application)
        return false;
    auto& cache = chromiumByPID();
    if (auto cached = cache.find(application->processIdentifier); cached != cache.end())
        return cached->second;
    bool chromium = false;
    if (application->bundleIdentifier &&
        chromiumBundleIdentifiers().contains(*application->bundleIdentifier)) {
        chromium = true;
    } else if (application->bundleLocation) {
        // Marker paths are relative to the application's folder, and the first one that exists
        // settles the answer. An application with neither a listed identifier nor a known location
        // stays false.
        const QDir folder(*application->bundleLocation);
        for (const QString& marker : chromiumRuntimeMarkers()) {
            if (QFileInfo::exists(folder.filePath(marker))) {
                chromium = true;
                break;
            }
        }
    }
    // A false answer is stored too, which spares later reads up to nine file checks for an
    // ordinary application.
    cache[application->processIdentifier] = chromium;
    return chromium;
}

// The system may give a finished process's number to a new one, which would then inherit the old
// answer if the entry stayed. Erasing a number that was not cached does nothing.
void forget(int32_t processIdentifier) {
    chromiumByPID().erase(processIdentifier);
}

void resetCacheForTesting() {
    chromiumByPID().clear();
}

} // namespace corvelle::AppKind
