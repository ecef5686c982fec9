#include "CorvelleAppUI/Tray/MenuBarIcon.h"

#include "CorvelleAppUI/Settings/SettingsStatusLook.h"
#include "CorvelleShared/Settings/AppInfo.h"
#include "CorvelleShared/Theme/BrandMark.h"

#include <QIconEngine>
#include <QLineF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace corvelle::MenuBarIcon {

namespace {

// Draws the picture on a transparent square image of its own device pixels.
void draw(QImage& image, Picture picture) {
    const double pixels = image.width();
    // Design points to device pixels: the 21-point width fills the square, centred down it.
    const double scale = pixels / canvas.width();
    // About a pixel at tray sizes, thicker for large icons, in design points.
    const double outline = std::max(1.0, pixels / 24.0) / scale;
    // Paused fades the mark; its outline stays whole, so it still reads on a light panel, and the
    // faded light keeps 3:1 against a dark one.
    QColor light = markColor();
    if (picture == Picture::slashed)
        light.setAlphaF(0.6);
    const QColor dark = outlineColor();

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, (pixels - canvas.height() * scale) / 2);
    painter.scale(scale, scale);

    const QSizeF size = BrandMark().sizeThatFits({std::nullopt, 15});
    const double x = picture == Picture::dotted ? 1 : (canvas.width() - size.width()) * 0.5;
    const QRectF mark(x, (canvas.height() - size.height()) * 0.5, size.width(), size.height());
    const QPainterPath path = BrandMark().path(mark);
    auto pen = [](const QColor& color, double width) {
        return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    };
    // The light parts replace the outline under them rather than blend with it: a faded mark
    // shows no dark through it.
    const auto overOutline = [&](const auto& drawLight) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        drawLight();
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    };
    painter.strokePath(path, pen(dark, 0.5 + 2 * outline));
    overOutline([&] {
        painter.fillPath(path, light);
        painter.strokePath(path, pen(light, 0.5));
    });

    if (picture == Picture::slashed) {
        // From beyond the mark's top left to beyond its bottom right. The channel keeps its
        // 1.15-point gap on either side of the outlined slash.
        const QLineF slash(mark.left() - 1, mark.top() + 2, mark.right() + 1, mark.bottom() - 2);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(pen(Qt::black, 3.6 + 2 * outline));
        painter.drawLine(slash);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(pen(dark, 1.3 + 2 * outline));
        painter.drawLine(slash);
        overOutline([&] {
            painter.setPen(pen(light, 1.3));
            painter.drawLine(slash);
        });
    } else if (picture == Picture::dotted) {
        // 7 points in the lower right corner, a 1.5-point ring of the mark cut away around it.
        const QRectF dot(canvas.width() - 7, canvas.height() - 7.5, 7, 7);
        painter.setPen(Qt::NoPen);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setBrush(Qt::black);
        painter.drawEllipse(dot.adjusted(-1.5, -1.5, 1.5, 1.5));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setBrush(dark);
        painter.drawEllipse(dot);
        painter.setBrush(light);
        painter.drawEllipse(dot.adjusted(outline, outline, -outline, -outline));
    }
}

class Engine final : public QIconEngine {
public:
    explicit Engine(Picture picture) : picture_(picture) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        MenuBarIcon::paint(*painter, rect, picture_);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override {
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        MenuBarIcon::paint(painter, QRect(QPoint(0, 0), size), picture_);
        return pixmap;
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int size : traySizes)
            sizes << QSize(size, size);
        return sizes;
    }
    QIconEngine* clone() const override { return new Engine(picture_); }
    QString key() const override { return QStringLiteral("corvelle.menubar"); }

private:
    Picture picture_;
};

} // namespace

QColor markColor() {
    return QColor(255, 255, 255);
}

QColor outlineColor() {
    return QColor(0, 0, 0, 217);
}

QImage render(Picture picture, int size, qreal devicePixelRatio) {
    const int pixels = int(std::lround(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    draw(image, picture);
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

void paint(QPainter& painter, const QRect& rect, Picture picture) {
    const int side = std::min(rect.width(), rect.height());
    if (side <= 0)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QImage image = render(picture, side, ratio);
    const QPoint origin(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
    painter.drawImage(QRect(origin, QSize(side, side)), image);
}

QIcon icon(Picture picture) {
    return QIcon(new Engine(picture));
}

Picture picture(const SettingsAppStatus& status) {
    return SettingsStatusLook::of(status).trayPicture;
}

QString title(const SettingsAppStatus& status) {
    return SettingsStatusLook::of(status).title;
}

QString accessibilityLabel(const SettingsAppStatus& status) {
    return AppInfo::name + QStringLiteral(": ") + title(status);
}

const QIcon& image(const SettingsAppStatus& status) {
    // Never emptied: at most one icon per status.
    static auto* cache = new std::unordered_map<SettingsAppStatus, QIcon>();
    auto found = cache->find(status);
    if (found == cache->end())
        found = cache->emplace(status, icon(picture(status))).first;
    return found->second;
}

} // namespace corvelle::MenuBarIcon
