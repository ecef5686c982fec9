/*
 * Shows an integer with its suffix and rolls from the old text to the new one when the value
 * changes. setValue picks the value to roll from and restarts progress_; paint reads that progress
 * at the frame's time and draws either the settled text or both texts cell by cell. The size
 * policy is fixed, so changes that can alter the text's width also call updateGeometry.
 */
#include "CorvelleAppUI/Support/SettingsAnimatedNumber.h"

#include "CorvelleAppUI/Support/TabularDigits.h"
#include "CorvelleUIKit/Drawing.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <cmath>

namespace corvelle {

SettingsAnimatedNumber::SettingsAnimatedNumber(long long value, QString suffix, QWidget* parent)
    : PaintedView(parent), value_(value), previous_(value), suffix_(std::move(suffix)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString SettingsAnimatedNumber::text(long long value, const QString& suffix) {
    return QLocale().toString(value) + suffix;
}

void SettingsAnimatedNumber::setValue(long long value) {
    if (value == value_)
        return;
    const Clock::TimePoint at = now();
    // A change during a roll starts the next roll from the value now showing.
    previous_ = progress_.value(at) < 0.5 ? previous_ : value_;
    // Assigned after previous_, whose choice still needs the old value. With a roll from 5 to 8
    // under way, a change to 9 starts from 5 at progress 0.3 and from 8 at 0.7.
    value_ = value;
    // Digits roll even under reduce motion, as the platform's numeric transition does.
    if (isVisible() && !environment().snapshot) {
        progress_.set(0);
        progress_.animate(1, Curve::springy(Theme::spring), at);
    } else {
        // At 1, paint goes straight to the settled text, so a hidden number or a snapshot never
        // shows a half-finished roll.
        progress_.set(1);
    }
    updateGeometry();
    update();
    if (accessibleName().isEmpty())
        announceNameChange();
}

void SettingsAnimatedNumber::setSuffix(QString suffix) {
    suffix_ = std::move(suffix);
    updateGeometry();
    update();
}

void SettingsAnimatedNumber::setForeground(ForegroundStyle foreground) {
    foreground_ = std::move(foreground);
    update();
}

QSize SettingsAnimatedNumber::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {int(std::ceil(TabularDigits::width(text(value_, suffix_), font()))),
            int(std::ceil(metrics.height()))};
}

void SettingsAnimatedNumber::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    PaintedView::changeEvent(event);
}

void SettingsAnimatedNumber::paint(QPainter& painter, Clock::TimePoint now) {
    const EnvironmentValues values = environment();
    const QFont f = font();
    const QFontMetricsF metrics(f);
    const QColor color = foreground_.resolve(values.appearance, values.foreground);
    // Centres the font's ascent and descent in the height: for height 20, ascent 12 and descent 4
    // the baseline is 14, and the text spans 2 to 18.
    const double baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
    const double p = progress_.value(now);
    const QString current = text(value_, suffix_);
    painter.setPen(color);
    painter.setFont(f);
    if (p >= 1 || previous_ == value_) {
        TabularDigits::draw(painter, QPointF(0, baseline), current, f);
        return;
    }
    // Both texts aligned at their trailing edge; the characters that differ roll.
    const QString before = text(previous_, suffix_);
    const auto newCells = TabularDigits::cells(current, f);
    const auto oldCells = TabularDigits::cells(before, f);
    const double newWidth = TabularDigits::width(current, f), oldWidth = TabularDigits::width(before, f);
    // The sign sets the direction. For a growing value and a font height of 20 this is -16: at
    // progress 0.25 the old digit sits 4 above the baseline and the new one 12 below it, both
    // moving up.
    const double rise = (value_ > previous_ ? -1 : 1) * metrics.height() * 0.8;
    // Opacity needs 0 to 1, while the spring's progress may leave that range; the incoming digit's
    // position uses the unclamped value.
    const double clamped = std::clamp(p, 0.0, 1.0);
    auto cellFromEnd = [](const std::vector<TabularDigits::Cell>& cells,
                          size_t k) -> const TabularDigits::Cell* {
        // Counts from the last cell, so k = 0 is the end of the text. From 99 to 100 the third
        // step has no outgoing cell, and the leading 1 only rolls in.
        return k < cells.size() ? &cells[cells.size() - 1 - k] : nullptr;
    };
    const size_t count = std::max(newCells.size(), oldCells.size());
    for (size_t k = 0; k < count; ++k) {
        const TabularDigits::Cell* incoming = cellFromEnd(newCells, k);
        const TabularDigits::Cell* outgoing = cellFromEnd(oldCells, k);
        // Equal cells stay still: from 129 to 139 just the 2 and the 3 roll. Both texts carry the
        // same suffix, so it doesn't move either.
        if (incoming && outgoing && incoming->text == outgoing->text) {
            TabularDigits::draw(painter, QPointF(width() - newWidth + incoming->x, baseline), incoming->text,
                                f);
            continue;
        }
        if (outgoing) {
            painter.setPen(Drawing::withAlpha(color, 1 - clamped));
            TabularDigits::draw(painter,
                                QPointF(width() - oldWidth + outgoing->x, baseline + rise * std::max(p, 0.0)),
                                outgoing->text, f);
        }
        if (incoming) {
            painter.setPen(Drawing::withAlpha(color, clamped));
            TabularDigits::draw(painter, QPointF(width() - newWidth + incoming->x, baseline - rise * (1 - p)),
                                incoming->text, f);
        }
        // The next matching cell draws with whatever pen is set, so the faded colour must not
        // carry over.
        painter.setPen(color);
    }
}

bool SettingsAnimatedNumber::isAnimating(Clock::TimePoint now) const {
    return progress_.isAnimating(now);
}

} // namespace corvelle
