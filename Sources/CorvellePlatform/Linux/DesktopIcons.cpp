#include "CorvellePlatform/Linux/DesktopIcons.h"

#include "CorvellePlatform/BackgroundWork.h"
#include "CorvellePlatform/Linux/DesktopFiles.h"
#include "CorvellePlatform/Linux/KeyFile.h"
#include "CorvellePlatform/ObserverList.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <memory>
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

struct ThemeFolder {
    QString path;
    int size = 0;
    bool scalable = false;
};

// A theme's folders in every base folder, as its index file (the first found) lists them.
QList<ThemeFolder> themeDirectories(const QString& theme, const QStringList& bases, QStringList& inherits) {
    std::optional<KeyFile> index;
    for (const auto& base : bases) {
        const auto file =
            DesktopFiles::readSmallFile(base + u'/' + theme + QLatin1String("/index.theme"), indexLimit);
        if (file.kind == DesktopFiles::SmallFile::Kind::read && (index = KeyFile::parse(file.bytes)))
            break;
    }
    if (!index)
        return {};
    const QString group = QStringLiteral("Icon Theme");
    // The icon theme's lists are separated by commas.
    auto list = [&](const char* key) {
        QStringList items;
        for (const QString& item : index->string(group, QLatin1String(key)).value_or(QString()).split(u','))
            if (!item.trimmed().isEmpty())
                items << item.trimmed();
        return items;
    };
    inherits = list("Inherits");
    const QStringList directories = list("Directories") + list("ScaledDirectories");
    QList<ThemeFolder> folders;
    for (const auto& directory : directories) {
        if (directory.isEmpty() || directory.contains(QLatin1String("..")))
            continue;
        const QString size = index->string(directory, QStringLiteral("Size")).value_or(QString());
        const int scale =
            index->string(directory, QStringLiteral("Scale")).value_or(QStringLiteral("1")).toInt();
        const bool scalable = index->string(directory, QStringLiteral("Type")) == QLatin1String("Scalable");
        for (const auto& base : bases)
            folders << ThemeFolder{base + u'/' + theme + u'/' + directory, size.toInt() * std::max(scale, 1),
                                   scalable};
    }
    return folders;
}

// The best picture of that name among a theme's folders.
std::optional<QString> bestIn(const QList<ThemeFolder>& folders, const QString& name) {
    std::optional<QString> scalable, atLeast, largest;
    int atLeastSize = 0, largestSize = 0;
    for (const auto& folder : folders) {
        for (const char* extension : extensions) {
            const QString path = folder.path + u'/' + name + QLatin1String(extension);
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

bool isSelfReference(const QStringView value) {
    const QStringView trimmed = value.trimmed();
    return trimmed.startsWith(u'#') || trimmed.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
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
    BackgroundWork::start([slot, name = slot->name, theme = slot->theme] {
        const auto path = find(name, theme);
        QImage image = path ? decode(*path).image : QImage();
        auto* application = QCoreApplication::instance();
        if (!application)
            return;
        QMetaObject::invokeMethod(
            application,
            [slot, image = std::move(image)] {
                slot->image = image;
                slot->loaded = true;
                registry().observers.notify();
            },
            Qt::QueuedConnection);
    });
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

std::optional<QString> find(const QString& name, const QString& theme) {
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
    const QStringList bases = themeFolders();
    QStringList themes{theme};
    for (qsizetype i = 0; i < themes.size() && i < 16; ++i) {
        QStringList inherits;
        if (auto found = bestIn(themeDirectories(themes[i], bases, inherits), bare))
            return found;
        for (const auto& parent : inherits)
            if (!parent.isEmpty() && !parent.contains(u'/') && !themes.contains(parent))
                themes << parent;
        if (i + 1 == themes.size() && !themes.contains(QLatin1String("hicolor")))
            themes << QStringLiteral("hicolor");
    }
    for (const auto& folder : dataFolders())
        for (const char* extension : extensions)
            if (const QString path = folder + QLatin1String("/pixmaps/") + bare + QLatin1String(extension);
                isRegularFile(path))
                return path;
    return std::nullopt;
}

std::optional<QByteArray> selfContained(const QByteArray& svg) {
    QXmlStreamReader reader(svg);
    QByteArray result;
    QXmlStreamWriter writer(&result);
    // Names are written as they were spelt, prefixes and namespace declarations included.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            writer.writeStartDocument();
            break;
        case QXmlStreamReader::StartElement: {
            bool outside = false;
            for (const auto& attribute : reader.attributes())
                if (attribute.name() == QLatin1String("href") && !isSelfReference(attribute.value()))
                    outside = true;
            if (outside) {
                reader.skipCurrentElement();
                break;
            }
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const auto& declaration : reader.namespaceDeclarations())
                writer.writeAttribute(declaration.prefix().isEmpty()
                                          ? QStringLiteral("xmlns")
                                          : QStringLiteral("xmlns:") + declaration.prefix().toString(),
                                      declaration.namespaceUri().toString());
            for (const auto& attribute : reader.attributes())
                writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            writer.writeCharacters(reader.text().toString());
            break;
        default: // a document type, processing instructions, comments, unresolved entities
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
    if (format.isEmpty())
        return {{}, Refusal::notAPicture};
    buffer.seek(0);
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > rasterLimit || size.height() > rasterLimit)
        return {{}, size.isValid() ? Refusal::tooLarge : Refusal::notAPicture};
    const QImage image = reader.read();
    return image.isNull() ? Decoded{{}, Refusal::notAPicture} : Decoded{centred(image), Refusal::none};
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
