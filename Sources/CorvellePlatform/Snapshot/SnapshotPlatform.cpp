#include "CorvellePlatform/Snapshot/SnapshotPlatform.h"

#include "CorvellePlatform/MemoryUserDefaults.h"
#include "CorvellePlatform/Snapshot/SnapshotFiles.h"
#include "CorvellePlatform/Snapshot/StillClock.h"

#include <QByteArrayList>
#include <QLocale>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvelle::SnapshotPlatform {

namespace {

// The theme's faces, where their Debian packages put them (fonts-inter, fonts-ebgaramond,
// fonts-dejavu-core).
const char* const fontFolders[] = {
    "/usr/share/fonts/opentype/inter",
    "/usr/share/fonts/opentype/ebgaramond",
    "/usr/share/fonts/truetype/dejavu",
};

// Qt's variables that only say how messages are logged; every other QT_ variable is dropped.
bool keepsQtVariable(const QByteArray& name) {
    static const QByteArrayList kept = {"QT_LOGGING_RULES", "QT_MESSAGE_PATTERN", "QT_LOGGING_TO_CONSOLE",
                                        "QT_FORCE_STDERR_LOGGING", "QT_ASSUME_STDERR_HAS_CONSOLE"};
    return kept.contains(name);
}

void prepareEnvironment() {
    QByteArrayList dropped;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray pair(*entry);
        const QByteArray name = pair.left(pair.indexOf('='));
        if (name.startsWith("QT_") && !keepsQtVariable(name))
            dropped.append(name);
    }
    // The desktop's name picks Qt's platform services and with them font settings of its own;
    // FreeType's properties change how outlines are drawn; fontconfig's own variables would move
    // where it looks.
    dropped += {"XDG_CURRENT_DESKTOP",      "DESKTOP_SESSION",     "KDE_FULL_SESSION",
                "GNOME_DESKTOP_SESSION_ID", "FREETYPE_PROPERTIES", "FONTCONFIG_FILE",
                "FONTCONFIG_PATH",          "FONTCONFIG_SYSROOT",  "LANGUAGE"};
    for (const QByteArray& name : dropped)
        ::unsetenv(name.constData());
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt looks into the runtime folder at start and, when the session has none, makes one in the
    // temporary folder. A temporary folder in which nothing can be made, even by root, keeps it from
    // writing anything; nothing here uses either folder.
    struct stat runtime {};
    const char* named = ::getenv("XDG_RUNTIME_DIR");
    if (!named || !*named || ::stat(named, &runtime) != 0 || !S_ISDIR(runtime.st_mode))
        ::setenv("TMPDIR", "/proc/self", 1);
    // Always present on Debian; the texts' own locale is set below.
    ::setenv("LC_ALL", "C.UTF-8", 1);
}

QByteArray fontConfiguration() {
    QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                     "<fontconfig>\n";
    for (const char* folder : fontFolders)
        xml += "<dir>" + QByteArray(folder) + "</dir>\n";
    // Read the caches fc-cache keeps for these folders when they are there; nothing is written.
    xml += "<cachedir>/var/cache/fontconfig</cachedir>\n";
    xml += R"(<alias binding="same"><family>sans-serif</family><prefer><family>Inter</family></prefer></alias>
<alias binding="same"><family>serif</family><prefer><family>EB Garamond</family></prefer></alias>
<alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
<match target="font">
  <edit name="antialias" mode="assign"><bool>true</bool></edit>
  <edit name="hinting" mode="assign"><bool>false</bool></edit>
  <edit name="hintstyle" mode="assign"><const>hintnone</const></edit>
  <edit name="autohint" mode="assign"><bool>false</bool></edit>
  <edit name="rgba" mode="assign"><const>none</const></edit>
  <edit name="lcdfilter" mode="assign"><const>lcdnone</const></edit>
  <edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>
</match>
</fontconfig>
)";
    return xml;
}

// Made current before Qt reads any font, so Qt's font database and its rendering settings come
// from it alone: no system or user configuration, no other installed font.
void prepareFonts() {
    FcConfig* config = FcConfigCreate();
    const QByteArray xml = fontConfiguration();
    if (!config ||
        !FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.constData()), FcTrue) ||
        !FcConfigBuildFonts(config) || !FcConfigSetCurrent(config)) {
        if (config)
            FcConfigDestroy(config);
        throw SnapshotError(QStringLiteral("The snapshot font configuration could not be made."));
    }
    // The current configuration holds its own reference.
    FcConfigDestroy(config);
}

class InertSecretStore final : public SecretStore {
public:
    QCoro::Task<ReadResult> copyMatching(QString, QString) override {
        co_return ReadResult{Status::itemNotFound, {}};
    }
    QCoro::Task<Status> exists(QString, QString) override { co_return Status::itemNotFound; }
    QCoro::Task<Status> update(QString, QString, QByteArray) override { co_return Status::failure; }
    QCoro::Task<Status> add(QString, QString, QByteArray) override { co_return Status::failure; }
    QCoro::Task<Status> remove(QString, QString) override { co_return Status::itemNotFound; }
};

class FixedScreens final : public ScreenGeometry {
public:
    QList<ScreenArea> screens() const override { return {area()}; }
    std::optional<ScreenArea> mainScreen() const override { return area(); }
    QRect mainScreenNativeGeometry() const override { return QRect(0, 0, 1440, 900); }
    bool isComposited() const override { return true; }

private:
    static ScreenArea area() { return {QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)}; }
};

class LightAppearance final : public SystemAppearance {
public:
    bool prefersDark() const override { return false; }
    bool reduceMotion() const override { return false; }
};

class NoBrowser final : public WebAuthentication {
public:
    bool openPage(const QUrl&) override { return false; }
};

// Alone in its world: nothing to claim and nobody to hand over to.
class NoOtherInstance final : public SingleInstance {
public:
    bool claim() override { return true; }
    Delivery handOver(const QUrl&) override { return Delivery::failed; }
    bool handOver(Request) override { return false; }
    void release() override {}
};

class NoSchemeHandlers final : public SchemeHandlerRegistry {
public:
    bool registerHandler(const QString&) override { return false; }
};

class NoAccessibility final : public Accessibility {
public:
    AccessibilityElement systemWide() override { return {}; }
    AccessibilityElement application(int32_t) override { return {}; }
    std::unique_ptr<AccessibilityObserver> createObserver(int32_t, AccessibilityObserver::Callback) override {
        return nullptr;
    }
    std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
    std::optional<RunningApplication> runningApplication(int32_t) override { return std::nullopt; }
    int32_t currentProcessIdentifier() override { return int32_t(::getpid()); }
    Subscription observeApplications(ApplicationHandler, ApplicationHandler) override { return {}; }
};

// Answered at once and never granted; pages that show a permission state set their own.
class UntrustedProcess final : public AccessibilityTrust {
public:
    bool isTrusted() const override { return false; }
    bool hasAnswered() const override { return true; }
    void refresh() override {}
    void request() override {}
    bool openSettings() override { return false; }
};

class NoKeyboard final : public Keyboard {
public:
    std::uint64_t modifierFlags() override { return 0; }
    PostResult postCommand(Qt::Key, std::int32_t) override { return PostResult::failed; }
};

// A clipboard of the process's own, never the desktop's.
class PrivateClipboard final : public Clipboard {
public:
    QList<ClipboardItem> items() override { return items_; }
    void setItems(const QList<ClipboardItem>& items) override {
        items_ = items;
        ++changes_;
    }
    void setConcealedText(const QString& text) override {
        setItems({ClipboardItem{{{QStringLiteral("text/plain;charset=utf-8"), text.toUtf8()}}}});
    }
    std::int64_t changeCount() override { return changes_; }

private:
    QList<ClipboardItem> items_;
    std::int64_t changes_ = 0;
};

class NoHotKeys final : public GlobalHotKeys {
public:
    void setPressHandler(PressHandler) override {}
    bool registerHotKey(Id, const KeyCombination&) override { return false; }
    void unregisterHotKey(Id) override {}
};

class NoTray final : public TrayIcon {
public:
    TrayHost host() const override { return TrayHost::none; }
    void show() override {}
    void setIcon(const QIcon&) override {}
    void setToolTip(const QString&) override {}
    std::optional<QRect> iconGeometry() const override { return std::nullopt; }
};

class NoLoginItems final : public LoginItems {
public:
    bool isAvailable() override { return false; }
    Status status() override { return Status::notRegistered; }
    void registerApp() override {
        throw LoginItemError(QStringLiteral("Not available while drawing snapshots."));
    }
    void unregisterApp() override {}
    bool openSettings() override { return false; }
};

class NoNotifications final : public UserNotifications {
public:
    void post(const QString&, const QString&) override {}
};

} // namespace

void prepareProcess() {
    prepareEnvironment();
    prepareFonts();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

QDateTime date() {
    return QDateTime(QDate(2025, 6, 3), QTime(9, 41), QTimeZone::utc());
}

Platform services() {
    Platform platform;
    platform.defaults = std::make_shared<MemoryUserDefaults>();
    platform.secrets = std::make_shared<InertSecretStore>();
    auto clock = std::make_shared<StillClock>(Clock::TimePoint(std::chrono::hours(1)));
    platform.monotonic = clock;
    platform.boottime = clock;
    platform.currentDate = &date;
    platform.calendar = Calendar{};
    platform.screens = std::make_shared<FixedScreens>();
    platform.appearance = std::make_shared<LightAppearance>();
    platform.webAuthentication = std::make_shared<NoBrowser>();
    platform.singleInstance = std::make_shared<NoOtherInstance>();
    platform.schemeHandlers = std::make_shared<NoSchemeHandlers>();
    platform.accessibility = std::make_shared<NoAccessibility>();
    platform.trust = std::make_shared<UntrustedProcess>();
    platform.keyboard = std::make_shared<NoKeyboard>();
    platform.clipboard = std::make_shared<PrivateClipboard>();
    platform.hotKeys = std::make_shared<NoHotKeys>();
    platform.tray = std::make_shared<NoTray>();
    platform.loginItems = std::make_shared<NoLoginItems>();
    platform.notifications = std::make_shared<NoNotifications>();
    return platform;
}

} // namespace corvelle::SnapshotPlatform
