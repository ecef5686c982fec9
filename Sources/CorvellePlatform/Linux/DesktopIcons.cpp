#include "CorvellePlatform/Linux/DesktopIcons.h"

#include "CorvellePlatform/BackgroundWork.h"
#include "CorvellePlatform/Linux/DesktopFiles.h"
#include "CorvellePlatform/Linux/KeyFile.h"
#include "CorvellePlatform/Linux/RasterAllocation.h"
#include "CorvellePlatform/ObserverList.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace corvelle::DesktopIcons {

namespace {

constexpr qint64 indexLimit = 256 * 1024;
const char* const extensions[] = {".png", ".svg", ".xpm"};

QStringList dataFolders() {
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QLatin1String("/.local/share");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    return QStringList{home} + dirs.split(':', Qt::SkipEmptyParts);
}

bool isRegularFile(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isDirectory(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A name that stays inside the icon folders.
bool isThemeName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

struct ThemeFolder {
    QString path;
    int size = 0;
    bool scalable = false;
};

// A theme as its index file (the first found) describes it, with the folders it lists that exist
// in some base folder.
struct ThemeIndex {
    QStringList inherits;
    QList<ThemeFolder> folders;
};

// The best picture of that name among a theme's folders; `checks` counts the files looked at.
std::optional<QString> bestIn(const QList<ThemeFolder>& folders, const QString& name, int& checks) {
    std::optional<QString> scalable, atLeast, largest;
    int atLeastSize = 0, largestSize = 0;
    for (const auto& folder : folders) {
        for (const char* extension : extensions) {
            const QString path = folder.path + u'/' + name + QLatin1String(extension);
            ++checks;
            if (!isRegularFile(path))
                continue;
            if (folder.scalable || path.endsWith(QLatin1String(".svg"))) {
                if (!scalable)
                    scalable = path;
            } else if (folder.size >= decodedSize) {
                if (!atLeast || folder.size < atLeastSize)
                    atLeast = path, atLeastSize = folder.size;
            } else if (!largest || folder.size > largestSize) {
                largest = path, largestSize = folder.size;
            }
        }
    }
    if (scalable)
        return scalable;
    return atLeast ? atLeast : largest;
}

// A raster picture (never an SVG: that would be a document with references of its own), refused
// before it is decoded when its decoder would cost more than rasterLimit and passLimit allow, or
// would allocate more than `pixelsLeft` pixels (rasterLimit squared when none is given), which it
// then takes from those left, whether or not the decoding succeeds.
Decoded readRaster(QByteArray bytes, qint64* pixelsLeft = nullptr) {
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&device);
    if (format.isEmpty() || format.startsWith("svg"))
        return {{}, Refusal::notAPicture};
    const auto cost = RasterAllocation::of(bytes, format);
    if (!cost)
        return {{}, Refusal::notAPicture};
    const qint64 pixels = qint64(cost->largest.width()) * cost->largest.height();
    if (cost->largest.width() > rasterLimit || cost->largest.height() > rasterLimit ||
        cost->passes > passLimit || (pixelsLeft && pixels > *pixelsLeft))
        return {{}, Refusal::tooLarge};
    if (pixelsLeft)
        *pixelsLeft -= pixels;
    QImageReader reader(&device, format);
    const QImage image = reader.read();
    return image.isNull() ? Decoded{{}, Refusal::notAPicture} : Decoded{image, Refusal::none};
}

// What is left for the embedded pictures of one SVG.
struct EmbeddedAllowance {
    int pictures = embeddedLimit;
    qint64 pixels = qint64(rasterLimit) * rasterLimit;
};

// The reference an SVG image is kept with: a base64 data address of a raster picture within what
// is left of the document's allowance (which each such address takes from, however it turns out)
// becomes one holding that picture as a PNG written here; anything else, nothing.
std::optional<QString> embeddedPicture(const QStringView reference, EmbeddedAllowance& left) {
    const QStringView value = reference.trimmed();
    const qsizetype comma = value.indexOf(u',');
    if (!value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) || comma < 0 ||
        !value.first(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive) || left.pictures == 0)
        return std::nullopt;
    --left.pictures;
    QImage image = readRaster(QByteArray::fromBase64(value.sliced(comma + 1).toLatin1()), &left.pixels).image;
    if (image.isNull())
        return std::nullopt;
    if (image.width() > embeddedSide || image.height() > embeddedSide)
        image = image.scaled(embeddedSide, embeddedSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer written(&png);
    written.open(QIODevice::WriteOnly);
    if (!image.save(&written, "PNG"))
        return std::nullopt;
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// A square picture of decodedSize with `image` scaled into its middle.
QImage centred(const QImage& image) {
    QImage canvas(decodedSize, decodedSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    const QImage scaled =
        image.scaled(decodedSize, decodedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&canvas);
    painter.drawImage((decodedSize - scaled.width()) / 2, (decodedSize - scaled.height()) / 2, scaled);
    return canvas;
}

// One icon's picture, shared by every copy of the icon. Main thread only.
struct Slot {
    QString name;
    QString theme;
    bool started = false;
    bool loaded = false;
    QImage image;
    QHash<QPair<int, int>, QPixmap> pixmaps;
};

struct Registry {
    QHash<QString, std::shared_ptr<Slot>> icons;
    ObserverList observers;
    // The look-ups of icons loading at the same time share one scan of the themes; the next
    // icon asked for once they have all arrived sees the themes afresh.
    std::shared_ptr<IconScan> scan;
    int loading = 0;
};

Registry& registry() {
    static auto* instance = new Registry();
    return *instance;
}

QString currentTheme() {
    const QString theme = QIcon::themeName();
    return theme.isEmpty() ? QStringLiteral("hicolor") : theme;
}

void start(const std::shared_ptr<Slot>& slot) {
    if (std::exchange(slot->started, true))
        return;
    auto& shared = registry();
    if (!shared.scan)
        shared.scan = std::make_shared<IconScan>();
    ++shared.loading;
    BackgroundWork::start(
        [slot, scan = shared.scan, name = slot->name, theme = slot->theme] {
            const auto path = scan->find(name, theme);
            QImage image = path ? decode(*path).image : QImage();
            auto* application = QCoreApplication::instance();
            if (!application)
                return;
            QMetaObject::invokeMethod(
                application,
                [slot, image = std::move(image)] {
                    slot->image = image;
                    slot->loaded = true;
                    auto& shared = registry();
                    if (--shared.loading == 0)
                        shared.scan.reset();
                    shared.observers.notify();
                },
                Qt::QueuedConnection);
        },
        BackgroundWork::Lane::pictures);
}

class DeferredIconEngine final : public QIconEngine {
public:
    explicit DeferredIconEngine(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap picture = pixmap(rect.size() * scale, mode, state);
        if (!picture.isNull())
            painter->drawPixmap(rect, picture);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        start(slot_);
        if (!slot_->loaded || slot_->image.isNull() || size.isEmpty())
            return {};
        const QPair key{size.width(), size.height()};
        if (auto found = slot_->pixmaps.constFind(key); found != slot_->pixmaps.cend())
            return *found;
        const QPixmap made =
            QPixmap::fromImage(slot_->image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        slot_->pixmaps.insert(key, made);
        return made;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {}; }
    QString iconName() override { return slot_->name; }
    QString key() const override { return QStringLiteral("corvelle-desktop-icon"); }
    bool isNull() override { return slot_->loaded && slot_->image.isNull(); }
    QIconEngine* clone() const override { return new DeferredIconEngine(slot_); }

private:
    std::shared_ptr<Slot> slot_;
};

} // namespace

QStringList themeFolders() {
    QStringList folders{QDir::homePath() + QLatin1String("/.icons")};
    for (const auto& folder : dataFolders())
        folders << folder + QLatin1String("/icons");
    folders.removeDuplicates();
    return folders;
}

void keepQtLookupsOutOfIconFolders() {
    // An empty list would bring back Qt's defaults.
    const QStringList resourcesOnly{QStringLiteral(":/corvelle/icons")};
    QIcon::setThemeSearchPaths(resourcesOnly);
    QIcon::setFallbackSearchPaths(resourcesOnly);
}

struct IconScan::State {
    std::mutex mutex;
    const QStringList bases = themeFolders();
    QHash<QString, std::shared_ptr<const ThemeIndex>> themes;
    Work work;

    // The theme's index, read the first time it is asked for. Called with the mutex held.
    std::shared_ptr<const ThemeIndex> indexOf(const QString& theme) {
        if (const auto found = themes.constFind(theme); found != themes.cend())
            return *found;
        auto made = std::make_shared<ThemeIndex>();
        themes.insert(theme, made);
        std::optional<KeyFile> index;
        ++work.indexReads;
        for (const auto& base : bases) {
            const auto file =
                DesktopFiles::readSmallFile(base + u'/' + theme + QLatin1String("/index.theme"), indexLimit);
            if (file.kind == DesktopFiles::SmallFile::Kind::read && (index = KeyFile::parse(file.bytes)))
                break;
        }
        if (!index)
            return made;
        const QString group = QStringLiteral("Icon Theme");
        // The icon theme's lists are separated by commas.
        auto list = [&](const char* key, qsizetype limit) {
            const QString value = index->string(group, QLatin1String(key)).value_or(QString());
            QStringList items;
            for (const QStringView item : QStringView(value).split(u','))
                if (items.size() < limit && !item.trimmed().isEmpty())
                    items << item.trimmed().toString();
            return items;
        };
        made->inherits = list("Inherits", themeLimit);
        QStringList directories = list("Directories", directoryLimit);
        directories += list("ScaledDirectories", directoryLimit - directories.size());
        // Looked at once here, so that a look-up only goes through folders that exist.
        QStringList present;
        for (const auto& base : bases) {
            ++work.folderChecks;
            if (isDirectory(base + u'/' + theme))
                present << base;
        }
        for (const auto& directory : directories) {
            if (directory.contains(QLatin1String("..")))
                continue;
            const QString size = index->string(directory, QStringLiteral("Size")).value_or(QString());
            const int scale =
                index->string(directory, QStringLiteral("Scale")).value_or(QStringLiteral("1")).toInt();
            const bool scalable =
                index->string(directory, QStringLiteral("Type")) == QLatin1String("Scalable");
            for (const auto& base : present) {
                const QString path = base + u'/' + theme + u'/' + directory;
                ++work.folderChecks;
                if (isDirectory(path))
                    made->folders << ThemeFolder{path, size.toInt() * std::max(scale, 1), scalable};
            }
        }
        return made;
    }
};

IconScan::IconScan() : state_(std::make_unique<State>()) {}
IconScan::~IconScan() = default;

IconScan::Work IconScan::work() const {
    std::lock_guard lock(state_->mutex);
    return state_->work;
}

std::optional<QString> IconScan::find(const QString& name, const QString& theme) {
    if (name.isEmpty())
        return std::nullopt;
    if (QDir::isAbsolutePath(name))
        return isRegularFile(name) ? std::optional<QString>(name) : std::nullopt;
    // Some entries name the file ("firefox.png"); themes hold the name alone.
    QString bare = name;
    for (const char* extension : extensions)
        if (bare.endsWith(QLatin1String(extension)))
            bare.chop(4);
    if (bare.isEmpty() || bare.contains(u'/'))
        return std::nullopt;
    const QString hicolor = QStringLiteral("hicolor");
    // hicolor always comes last, however long the chain of inherited themes.
    QStringList themes;
    if (isThemeName(theme))
        themes << theme;
    else
        themes << hicolor;
    for (qsizetype i = 0; i < themes.size(); ++i) {
        std::shared_ptr<const ThemeIndex> index;
        {
            std::lock_guard lock(state_->mutex);
            index = state_->indexOf(themes[i]);
        }
        int checks = 0;
        const auto found = bestIn(index->folders, bare, checks);
        {
            std::lock_guard lock(state_->mutex);
            state_->work.fileChecks += checks;
        }
        if (found)
            return found;
        for (const auto& parent : index->inherits)
            if (isThemeName(parent) && parent != hicolor && !themes.contains(parent) &&
                themes.size() < themeLimit - 1)
                themes << parent;
        if (i + 1 == themes.size() && !themes.contains(hicolor))
            themes << hicolor;
    }
    for (const auto& folder : dataFolders())
        for (const char* extension : extensions)
            if (const QString path = folder + QLatin1String("/pixmaps/") + bare + QLatin1String(extension);
                isRegularFile(path))
                return path;
    return std::nullopt;
}

std::optional<QString> find(const QString& name, const QString& theme) {
    return IconScan().find(name, theme);
}

std::optional<QByteArray> selfContained(const QByteArray& svg) {
    // Read as text decoded here (as UTF-8 unless a byte order mark or the first character says
    // otherwise), so that what is looked for below is the text the reader parses.
    const QString text =
        QStringDecoder(QStringConverter::encodingForData(svg, u'<').value_or(QStringConverter::Utf8))
            .decode(svg);
    // Declarations can only be spelt out: no escape or entity makes one.
    if (text.contains(QLatin1String("<!ENTITY")) || text.contains(QLatin1String("<!ATTLIST")))
        return std::nullopt;
    QXmlStreamReader reader(text);
    EmbeddedAllowance embedded;
    QByteArray result;
    QXmlStreamWriter writer(&result);
    // Names are written as they were spelt, prefixes and namespace declarations included.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            writer.writeStartDocument();
            break;
        case QXmlStreamReader::StartElement: {
            // An image is kept only as an embedded raster; any other reference only to an id.
            const bool image = reader.name().compare(QLatin1String("image"), Qt::CaseInsensitive) == 0;
            QXmlStreamAttributes attributes = reader.attributes();
            bool kept = !image;
            for (auto& attribute : attributes) {
                if (attribute.name().compare(QLatin1String("href"), Qt::CaseInsensitive) != 0)
                    continue;
                if (!image) {
                    kept = kept && attribute.value().trimmed().startsWith(u'#');
                } else if (const auto picture = embeddedPicture(attribute.value(), embedded)) {
                    attribute = QXmlStreamAttribute(attribute.qualifiedName().toString(), *picture);
                    kept = true;
                } else {
                    kept = false;
                    break;
                }
            }
            if (!kept) {
                reader.skipCurrentElement();
                break;
            }
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const auto& declaration : reader.namespaceDeclarations())
                writer.writeAttribute(declaration.prefix().isEmpty()
                                          ? QStringLiteral("xmlns")
                                          : QStringLiteral("xmlns:") + declaration.prefix().toString(),
                                      declaration.namespaceUri().toString());
            for (const auto& attribute : attributes)
                writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            writer.writeCharacters(reader.text().toString());
            break;
        default: // a document type, processing instructions, comments
            break;
        }
    }
    if (reader.hasError())
        return std::nullopt;
    return result;
}

Decoded decode(const QString& path) {
    const auto file = DesktopFiles::readSmallFile(path, fileLimit);
    if (file.kind != DesktopFiles::SmallFile::Kind::read)
        return {{},
                file.reason.startsWith(QLatin1String("larger than")) ? Refusal::tooLarge
                                                                     : Refusal::unreadable};
    QByteArray bytes = file.bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QByteArray format = QImageReader::imageFormat(&buffer);
    // Content decides, not the name: SVG text in a ".png" file still goes through the SVG path.
    if (format.isEmpty() && path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        format = "svg";
    if (format == "svg" || format == "svgz") {
        const auto document = selfContained(bytes);
        if (!document)
            return {{}, Refusal::notAPicture};
        bytes = *document;
        buffer.close();
        buffer.setBuffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "svg");
        QSize size = reader.size();
        if (!size.isValid() || size.isEmpty())
            size = QSize(decodedSize, decodedSize);
        reader.setScaledSize(size.scaled(decodedSize, decodedSize, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        return image.isNull() ? Decoded{{}, Refusal::notAPicture} : Decoded{centred(image), Refusal::none};
    }
    const Decoded picture = readRaster(std::move(bytes));
    return picture.image.isNull() ? picture : Decoded{centred(picture.image), Refusal::none};
}

QIcon icon(const QString& name) {
    if (name.isEmpty())
        return {};
    const QString theme = currentTheme();
    auto& icons = registry().icons;
    const QString key = theme + u'\n' + name;
    auto found = icons.find(key);
    if (found == icons.end())
        found = icons.insert(key, std::make_shared<Slot>(Slot{name, theme, false, false, {}, {}}));
    return QIcon(new DeferredIconEngine(*found));
}

bool isLoaded(const QIcon& icon) {
    const auto found = registry().icons.constFind(currentTheme() + u'\n' + icon.name());
    return found != registry().icons.cend() && (*found)->loaded;
}

Subscription observeLoaded(std::function<void()> loaded) {
    return registry().observers.add(std::move(loaded));
}

} // namespace corvelle::DesktopIcons
