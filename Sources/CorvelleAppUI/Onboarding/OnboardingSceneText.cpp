#include "CorvelleAppUI/Onboarding/OnboardingSceneText.h"

#include "CorvelleUIKit/RasterBands.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStaticText>
#include <algorithm>
#include <cmath>
#include <vector>

namespace corvelle::OnboardingSceneText {

TextBlock block(const QString& text, const QFont& font, double width, double lineSpacing,
                const QList<QTextLayout::FormatRange>& formats) {
    // Main thread only, like the scenes.
    static QHash<QString, TextBlock> kept;
    QString key = text + QChar(0) + font.key() + QStringLiteral("|%1|%2").arg(width).arg(lineSpacing);
    for (const auto& range : formats)
        key += QStringLiteral("|%1,%2,%3,%4,%5,%6")
                   .arg(range.start)
                   .arg(range.length)
                   .arg(range.format.foreground().color().rgba())
                   .arg(range.format.background().color().rgba())
                   .arg(range.format.fontStrikeOut())
                   .arg(range.format.fontWeight());
    if (const auto found = kept.constFind(key); found != kept.constEnd())
        return *found;
    // Typing makes new texts all the time; the oldest kept ones are simply dropped.
    if (kept.size() > 256)
        kept.clear();
    return *kept.insert(key, TextBlock(text, formats, font, width, lineSpacing));
}

namespace {

// A line shaped once and kept: the scenes draw and measure the same few dozen lines every frame.
struct Line {
    QStaticText text;
    double width = 0;
};

// Room around a line's picture for glyphs reaching past its advance and line height.
double pictureRoom(const QFont& font) {
    return std::ceil(QFontMetricsF(font).height() / 4);
}

const Line& line(const QString& text, const QFont& font) {
    // Main thread only, like the scenes.
    static QHash<QString, Line> kept;
    const QString key = text + QChar(0) + font.key();
    auto found = kept.find(key);
    if (found == kept.end()) {
        if (kept.size() > 512)
            kept.clear();
        Line made{QStaticText(text), QFontMetricsF(font).horizontalAdvance(text)};
        made.text.setTextFormat(Qt::PlainText);
        made.text.setPerformanceHint(QStaticText::AggressiveCaching);
        made.text.prepare(QTransform(), font);
        found = kept.insert(key, made);
    }
    return *found;
}

// A line drawn at full opacity into a picture, to be blended at a partial one. Drawn straight at
// a partial opacity, the raster engine blends each glyph's rows span by span and hands a line's
// runs to its thread pool; blended as a picture it is one blit. The picture keeps the line's
// place within a device pixel, so its glyphs are the ones a straight drawing makes.
const QImage& picture(const QString& text, const QFont& font, const QColor& color, double scale,
                      QPointF within, int room, const QPainter& like) {
    struct Kept {
        QString key;
        QImage image;
    };
    // Main thread only, like the scenes; a few lines fade at a time.
    static std::vector<Kept> kept;
    const QString key = text + QChar(0) + font.key() +
                        QStringLiteral("|%1|%2|%3|%4|%5|%6")
                            .arg(color.rgba())
                            .arg(scale)
                            .arg(std::lround(within.x() * 64))
                            .arg(std::lround(within.y() * 64))
                            .arg(int(like.renderHints()))
                            .arg(room);
    auto found = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.key == key; });
    if (found == kept.end()) {
        if (kept.size() >= 16)
            kept.erase(kept.begin());
        const QSize pixels(int(std::ceil(width(text, font) * scale)) + 2 * room + 1,
                           int(std::ceil(height(font) * scale)) + 2 * room + 1);
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(like.renderHints());
        painter.setFont(font);
        painter.setPen(color);
        painter.drawStaticText((QPointF(room, room) + within) / scale, line(text, font).text);
        painter.end();
        found = kept.insert(kept.end(), {key, std::move(image)});
    }
    return found->image;
}

} // namespace

double width(const QString& text, const QFont& font) {
    return line(text, font).width;
}

double height(const QFont& font) {
    return std::ceil(QFontMetricsF(font).height());
}

double draw(QPainter& painter, QPointF origin, const QString& text, const QFont& font, const QColor& color) {
    const Line& shaped = line(text, font);
    const QTransform device = painter.deviceTransform();
    if (painter.opacity() < 1 && painter.opacity() > 0 && device.type() <= QTransform::TxScale &&
        device.m11() == device.m22() && device.m11() > 0 &&
        painter.compositionMode() == QPainter::CompositionMode_SourceOver) {
        const double scale = device.m11();
        const QPointF at = device.map(origin);
        const QPointF whole(std::floor(at.x()), std::floor(at.y()));
        const int room = int(std::ceil(pictureRoom(font) * scale));
        const QImage& kept = picture(text, font, color, scale, at - whole, room, painter);
        drawImageInBands(painter, device.inverted().map(whole - QPointF(room, room)), kept);
        return shaped.width;
    }
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawStaticText(origin, shaped.text);
    painter.restore();
    return shaped.width;
}

} // namespace corvelle::OnboardingSceneText
