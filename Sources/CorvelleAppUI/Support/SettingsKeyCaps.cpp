/*
 * Lays out and paints a row of key caps, one for each label. capRects is the single source of
 * geometry: sizeFor reads the row's extent from its last rectangle, and the static paint draws
 * into the same rectangles moved to the origin, so measured and painted rows agree. The widget
 * adds stored keys to these static functions and centres the row in its height.
 */
#include "CorvelleAppUI/Support/SettingsKeyCaps.h"

#include "CorvelleAppUI/Support/ShortcutKeys.h"
#include "CorvelleUIKit/Drawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace corvelle {

namespace {

// Measuring and drawing both take their font from here; if they differed, labels would no longer
// fit their caps.
QFont capFont(bool compact) {
    // No rounded variant of the system font here: the regular design at the same size.
    return Drawing::font(SettingsKeyCaps::metrics(compact).fontSize, QFont::Medium);
}

} // namespace

SettingsKeyCaps::SettingsKeyCaps(QStringList keys, bool compact, QWidget* parent)
    : PaintedView(parent), keys_(std::move(keys)), compact_(compact) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SettingsKeyCaps::Metrics SettingsKeyCaps::metrics(bool compact) {
    return compact ? Metrics{10.5, 4, 17, 2} : Metrics{11.5, 6, 22, 4};
}

std::vector<QRectF> SettingsKeyCaps::capRects(const QStringList& keys, bool compact) {
    const Metrics m = metrics(compact);
    const QFontMetricsF font(capFont(compact));
    std::vector<QRectF> rects;
    double x = 0;
    for (const QString& key : keys) {
        // A regular label 7.2 wide needs 8 + 12 = 20 and gets the minimum of 22; one 20.4 wide
        // gets 21 + 12 = 33.
        const double w = std::max(m.minimumSide, std::ceil(font.horizontalAdvance(key)) + 2 * m.padding);
        const double h = std::max(m.minimumSide, std::ceil(font.height()));
        rects.emplace_back(x, 0, w, h);
        x += w + m.spacing;
    }
    return rects;
}

QSizeF SettingsKeyCaps::sizeFor(const QStringList& keys, bool compact) {
    const auto rects = capRects(keys, compact);
    // The last rectangle is read below, which an empty row doesn't have.
    if (rects.empty())
        return {0, 0};
    // The right edge of the last cap leaves out the spacing added after it: two regular caps of 22
    // measure 22 + 4 + 22 = 48. Cap height doesn't depend on the label, so the last one stands for
    // the row.
    return {rects.back().right(), rects.back().height()};
}

void SettingsKeyCaps::paint(QPainter& painter, QPointF origin, const QStringList& keys, bool compact,
                            Appearance appearance) {
    const QFont font = capFont(compact);
    const auto rects = capRects(keys, compact);
    painter.save();
    painter.setFont(font);
    for (size_t k = 0; k < rects.size(); ++k) {
        const QRectF cap = rects[k].translated(origin);
        const QPainterPath shape = Drawing::roundedRect(cap, 5);
        painter.fillPath(shape, Theme::cardWell().resolved(appearance));
        Drawing::strokeInside(painter, shape, Theme::cardRule().resolved(appearance), 1);
        painter.setPen(Theme::ink2().resolved(appearance));
        painter.drawText(cap, Qt::AlignCenter, keys[int(k)]);
    }
    painter.restore();
}

void SettingsKeyCaps::setKeys(QStringList keys) {
    // Equal keys cause no relayout, repaint or announcement.
    if (keys_ == keys)
        return;
    keys_ = std::move(keys);
    updateGeometry();
    update();
    if (accessibleName().isEmpty())
        announceNameChange();
}

QString SettingsKeyCaps::accessibleText() const {
    return ShortcutKeys::spoken(keys_);
}

QSize SettingsKeyCaps::sizeHint() const {
    const QSizeF s = sizeFor(keys_, compact_);
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void SettingsKeyCaps::paint(QPainter& painter, Clock::TimePoint) {
    const QSizeF s = sizeFor(keys_, compact_);
    paint(painter, QPointF(0, (height() - s.height()) / 2), keys_, compact_, environment().appearance);
}

} // namespace corvelle
