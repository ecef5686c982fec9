#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace corvelle {

// An application as the Apps page shows it. Its identity, equality and hash are the identifier
// alone.
struct SettingsInstalledApp {
    QString bundleIdentifier;
    QString name;
    // Null when the application is not installed or has no icon.
    QIcon icon;
    bool isInstalled = false;

    bool operator==(const SettingsInstalledApp& other) const {
        return bundleIdentifier == other.bundleIdentifier;
    }
};

size_t qHash(const SettingsInstalledApp& app, size_t seed = 0) noexcept;

// Names, icons and installed state of applications by identifier (on Linux the desktop entry id),
// the applications running now, and the chooser of installed applications, over the platform's
// InstalledApplications. Main thread only.
namespace SettingsInstalledApps {

// The names of the applications excluded from the start, for when they are not installed: the
// settings' default exclusion list, in its order.
const std::vector<std::pair<QString, QString>>& knownNames();

// Whether two identifiers stand for one application: the same identifier, or two that the known
// names give the same name (a package's desktop entry id and its Flatpak's).
bool isSameApplication(const QString& a, const QString& b);

// The application of an identifier. The first answer for an identifier once the platform has read
// the installed applications is kept for the rest of the process, also when the application was
// not installed then; before that, answers are not kept (the page asks again once they are read).
SettingsInstalledApp resolve(const QString& bundleIdentifier);
// The applications of `identifiers`, each once (isSameApplication), in the order first listed: an
// application listed under two identifiers is the installed one's, if any. What the Apps page
// lists as excluded, and so what the Home page counts.
QList<SettingsInstalledApp> distinctApplications(const QStringList& identifiers);
// The applications with a window on screen, each once, without Corvelle itself, sorted by name
// (case ignored; equal names keep the window manager's order). Never cached.
QList<SettingsInstalledApp> running();
// Opens the chooser of installed applications over `parent`'s window and returns at once. Once
// the user confirms, `chosen` gets the chosen identifiers in the chooser's order; a cancelled
// chooser gives an empty list. `chosen` is not called when `parent` is gone by then.
void chooseApplications(QWidget* parent, std::function<void(QStringList)> chosen);

// A name or identifier as it is drawn beside other text: isolated (U+2068 ... U+2069) when it holds
// right-to-left letters or direction controls, so it neither turns nor is turned by what is
// around it; unchanged otherwise.
QString isolated(const QString& text);

// Test only: forgets every resolved application.
void resetCacheForTesting();

} // namespace SettingsInstalledApps

} // namespace corvelle
