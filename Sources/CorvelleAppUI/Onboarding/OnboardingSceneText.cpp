#include "CorvelleAppUI/Onboarding/OnboardingSceneText.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStaticText>
#include <cmath>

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

} // namespace

double width(const QString& text, const QFont& font) {
    return line(text, font).width;
}

double height(const QFont& font) {
    return std::ceil(QFontMetricsF(font).height());
}

double draw(QPainter& painter, QPointF origin, const QString& text, const QFont& font, const QColor& color) {
    const Line& shaped = line(text, font);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawStaticText(origin, shaped.text);
    painter.restore();
    return shaped.width;
}

} // namespace corvelle::OnboardingSceneText
