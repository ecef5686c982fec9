/*
 * Builds a row from a symbol, a title and a flexible gap, and lets the base button and its style
 * size and draw them. The key caps are not part of the label: the row adds their width to the size
 * hint and paints them itself after the base has painted. Size and painting must therefore use the
 * same compact caps.
 */
#include "CorvelleAppUI/Support/MenuBarRow.h"

#include "CorvelleAppUI/Support/MenuBarRowButtonStyle.h"
#include "CorvelleAppUI/Support/SettingsKeyCaps.h"
#include "CorvelleAppUI/Support/ShortcutKeys.h"

#include <QPainter>
#include <cmath>

namespace corvelle {

namespace {
// The trailing spacer of 8 keeps the title from touching the caps that sizeHint() adds after it.
ButtonLabel rowLabel(const QString& title, const QString& symbol) {
    ButtonLabel label;
    label.spacing = 8;
    label.alignment = Qt::AlignLeft;
    label.parts = {LabelPart::symbol(symbol, 12).withForeground(ForegroundStyle::secondary()).withWidth(16),
                   LabelPart::text(title, 13), LabelPart::spacer(8)};
    return label;
}
} // namespace

MenuBarRow::MenuBarRow(const QString& title, const QString& symbol, const QString& shortcut, QWidget* parent)
    : PaintedButton(rowLabel(title, symbol), MenuBarRowButtonStyle(), parent),
      keys_(shortcut.isEmpty() ? QStringList() : ShortcutKeys::split(shortcut)), shortcut_(shortcut) {}

void MenuBarRow::setTitle(const QString& title, const QString& symbol) {
    setLabel(rowLabel(title, symbol));
}

// Caps measuring 40.3 by 17.2 widen the row by 41 and make it at least 18 + 4 = 22 high.
QSize MenuBarRow::sizeHint() const {
    QSize size = PaintedButton::sizeHint();
    if (!keys_.isEmpty()) {
        const QSizeF caps = SettingsKeyCaps::sizeFor(keys_, /*compact=*/true);
        size.rwidth() += int(std::ceil(caps.width()));
        size.setHeight(std::max(size.height(), int(std::ceil(caps.height())) + 4));
    }
    return size;
}

// Only the first listed action, the press, reports the shortcut, given whole and not split into
// keys.
QStringList MenuBarRow::accessibleKeyBindings(const QString& action) const {
    return shortcut_.isEmpty() || accessibleActionNames().value(0) != action ? QStringList()
                                                                             : QStringList{shortcut_};
}

void MenuBarRow::paint(QPainter& painter, Clock::TimePoint now) {
    PaintedButton::paint(painter, now);
    if (keys_.isEmpty())
        return;
    const QSizeF caps = SettingsKeyCaps::sizeFor(keys_, true);
    painter.save();
    // The style restores the painter after its own drawing, so the caps need the same dimming
    // applied again.
    painter.setOpacity(painter.opacity() * MenuBarRowButtonStyle::opacity(isEnabled(), isPressed()));
    // The 10 matches the style's horizontal padding: in a row 200 wide, caps 40 wide start at 150.
    SettingsKeyCaps::paint(painter, QPointF(width() - 10 - caps.width(), (height() - caps.height()) / 2),
                           keys_, true, environment().appearance);
    painter.restore();
}

} // namespace corvelle
