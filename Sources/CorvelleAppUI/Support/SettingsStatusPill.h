#pragma once

#include "CorvelleUIKit/PaintedView.h"

#include <optional>

namespace corvelle {

// A small status label: an optional symbol (9.5 pt bold) and the text (11 pt semibold) in
// `color`, padded 8 by 3 on a capsule of `color` at 0.13 opacity.
class SettingsStatusPill : public PaintedView {
    Q_OBJECT
public:
    SettingsStatusPill(QString text, AdaptiveColor color, std::optional<QString> symbol = std::nullopt,
                       QWidget* parent = nullptr);

    static QSizeF sizeFor(const QString& text, const std::optional<QString>& symbol);
    static void paint(QPainter& painter, QPointF origin, const QString& text, const QColor& color,
                      const std::optional<QString>& symbol);

    void setText(QString text);
    void setColor(AdaptiveColor color);
    void setSymbol(std::optional<QString> symbol);

    QSize sizeHint() const override;
    QString accessibleText() const override { return text_; }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;

private:
    QString text_;
    AdaptiveColor color_;
    std::optional<QString> symbol_;
};

} // namespace corvelle
