#pragma once

#include "CorvellePlatform/Subscription.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace corvelle::ApplicationIdentity {

// An installed desktop entry (a .desktop file in an applications folder of the XDG data
// folders), under the id the desktop gives it: its path below the applications folder with "/"
// turned into "-" and without ".desktop" ("org.gnome.TextEditor").
struct DesktopEntry {
    QString id;
    QString name;           // Name=, empty when missing
    QString startupWMClass; // StartupWMClass=, empty when missing
    bool noDisplay = false;
    // Name[ll_CC@modifier]= by its locale ("de", "pt_BR", "sr@latin").
    QMap<QString, QString> localizedNames;
    QString icon; // Icon=: a theme icon name or an absolute file path; empty when missing
    bool operator==(const DesktopEntry&) const = default;
};

// The entry's name in the first of `languages` it has a name for (each tried as ll_CC@modifier,
// ll_CC, ll@modifier, ll; "-" is taken for "_"), else its Name.
QString localizedName(const DesktopEntry& entry, const QStringList& languages);
// The same in two steps, for many entries: the Name[...] keys of the languages, most wanted first,
// then an entry's name by them.
QStringList nameKeys(const QStringList& languages);
QString localizedNameByKeys(const DesktopEntry& entry, const QStringList& keys);
// The user's languages, most wanted first, as the desktop entry names them (QLocale's UI
// languages: LANGUAGE, then LC_ALL, LC_MESSAGES and LANG).
QStringList userLanguages();

// What can be learnt about a running process that names its application.
struct ProcessFacts {
    // _GTK_APPLICATION_ID of the process's window: GTK applications name their entry exactly.
    std::optional<QString> gtkApplicationID;
    // WM_CLASS of the process's window: instance and class names.
    std::optional<QString> wmClassInstance;
    std::optional<QString> wmClassName;
    // GIO_LAUNCHED_DESKTOP_FILE, only when GIO_LAUNCHED_DESKTOP_FILE_PID names this very process
    // (children inherit the variable, and they are not that application).
    std::optional<QString> launchedDesktopFile;
    // The program's file name (from /proc/<pid>/exe, else the process name).
    std::optional<QString> executableName;
    bool operator==(const ProcessFacts&) const = default;
};

// The application identifier of a process from its facts, in this order: the window's GTK
// application id when an installed entry has that id; the window's WM_CLASS matched to an
// installed entry's StartupWMClass, then to an entry's id (exactly, then ignoring case); the
// desktop file it was launched from; the GTK application id that matched no entry (LibreOffice
// calls every window "org.libreoffice" while each has an entry of its own); the executable's
// name. Exec= lines are never matched: many entries start the same program. Nothing when no fact
// is known.
std::optional<QString> identifier(const ProcessFacts& facts, const QList<DesktopEntry>& installed);

// Parses a desktop entry file's text as GIO does (with GLib's key-file reader): nothing when GLib
// refuses the text, when its first group is not [Desktop Entry], when it is not of Type
// Application, or when it is marked Hidden. Names are bounded (boundedName).
std::optional<DesktopEntry> parseDesktopEntry(const QString& id, const QByteArray& contents);

// The id of a desktop file at a path: relative to an applications folder when it lies in one,
// else its file name, without ".desktop".
QString desktopFileID(const QString& path, const QStringList& applicationFolders);

// The applications folders, most important first: $XDG_DATA_HOME/applications, then each of
// $XDG_DATA_DIRS (default /usr/local/share:/usr/share) with /applications.
QStringList applicationFolders();

// A name as long as it may be anywhere it is shown: at most 128 UTF-16 units (a pair is never
// split). A name of thousands of letters or combining marks would stall every layout it enters.
QString boundedName(const QString& name);

// The installed entries of one reading, an id found in a more important folder hiding the same
// id in the others, with a look-up by id.
struct EntryIndex {
    QList<DesktopEntry> entries;
    QHash<QString, qsizetype> positions;
    const DesktopEntry* find(const QString& id) const;
};

// Reads the entries of these folders now, on the calling thread. Each file is read only when it
// is a small regular file, without blocking (DesktopFiles::readSmallFile).
EntryIndex readEntries(const QStringList& folders);

// The installed entries as last read, without waiting: null until the first reading has finished.
// A reading starts in the background (one at a time) when none was made yet or an applications
// folder changed since; `fresh` tells whether the answer is that of the folders as they are now.
// Without a QCoreApplication the reading is made at once. Thread-safe.
std::shared_ptr<const EntryIndex> loadedEntries(bool* fresh = nullptr);
// Calls `read` on the main thread after each background reading, while the subscription lives.
// Main thread only.
Subscription observeEntries(std::function<void()> read);

// The one answer to "which application is this process": the identifier above from the
// process's window (found by _NET_WM_PID on the X display), its environment and its program,
// against the entries loaded so far (loadedEntries). Nothing when the process does not exist.
std::optional<QString> ofProcess(int32_t processIdentifier);

// The entry of an identifier among the installed ones loaded so far, when there is one.
std::optional<DesktopEntry> installedEntry(const QString& identifier);

} // namespace corvelle::ApplicationIdentity
