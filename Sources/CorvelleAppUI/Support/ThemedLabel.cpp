/*
 * Keeps a plain-text label's palette in step with its foreground style: construction, a new style,
 * an environment change and a show all end in applyColor().
 */
#include "CorvelleAppUI/Support/ThemedLabel.h"

#include "CorvelleUIKit/Drawing.h"
#include "CorvelleUIKit/Environment.h"

namespace corvelle {

ThemedLabel::ThemedLabel(const QString& text, const QFont& font, ForegroundStyle foreground, bool wraps,
                         QWidget* parent)
    : QLabel(text, parent), foreground_(std::move(foreground)) {
    setFont(font);
    setTextFormat(Qt::PlainText);
    setWordWrap(wraps);
    applyColor();
}

QFont ThemedLabel::systemFont(double size, QFont::Weight weight) {
    return Drawing::font(size, weight);
}

void ThemedLabel::setForeground(ForegroundStyle foreground) {
    foreground_ = std::move(foreground);
    applyColor();
}

bool ThemedLabel::event(QEvent* event) {
    // A show resolves the colour again because the label may have been built before it was placed
    // in the window whose environment it takes.
    if (EnvironmentScope::isChange(event) || event->type() == QEvent::Show)
        applyColor();
    return QLabel::event(event);
}

void ThemedLabel::applyColor() {
    const EnvironmentValues values = EnvironmentValues::at(this);
    const QColor color = foreground_.resolve(values.appearance, values.foreground);
    // Stopping at an unchanged colour spares the palette change event and repaint that
    // setPalette() brings.
    if (palette().color(QPalette::WindowText) == color)
        return;
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, color);
    colors.setColor(QPalette::Text, color);
    setPalette(colors);
}

} // namespace corvelle
