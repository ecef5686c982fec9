#pragma once

#include "CorvelleAppUI/Support/ButtonLabel.h"
#include "CorvelleAppUI/Support/ButtonStyle.h"
#include "CorvelleAppUI/Support/PaintedControl.h"

#include <concepts>
#include <memory>

namespace corvelle {

// A push button drawn by a ButtonStyle, usable by pointer, keyboard and screen reader
// (PaintedControl). Its accessible name is its label's text unless setAccessibleName() says
// otherwise; a spinner in the label reports it busy. Its width follows its label unless the style
// stretches it.
//
//   auto* check = new PaintedButton(ButtonLabel::text(u"Check for Updates…"_qs),
//                                   BrandSecondaryButtonStyle(BrandButtonSize::regular));
//   check->setAction([] { AppUpdates::shared().checkForUpdates(); });
class PaintedButton : public PaintedControl {
    Q_OBJECT
public:
    PaintedButton(ButtonLabel label, std::shared_ptr<const ButtonStyle> style, QWidget* parent = nullptr);
    template <std::derived_from<ButtonStyle> Style>
    PaintedButton(ButtonLabel label, Style style, QWidget* parent = nullptr)
        : PaintedButton(std::move(label), std::make_shared<const Style>(std::move(style)), parent) {}

    const ButtonLabel& label() const { return label_; }
    void setLabel(ButtonLabel label);
    const ButtonStyle& style() const { return *style_; }
    void setStyle(std::shared_ptr<const ButtonStyle> style);
    template <std::derived_from<ButtonStyle> Style> void setStyle(Style style) {
        setStyle(std::make_shared<const Style>(std::move(style)));
    }

    // What the style is told now.
    ButtonStyleState styleState(Clock::TimePoint now) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QString accessibleText() const override { return label_.accessibleText(); }
    QAccessible::State accessibleState() const override;
    QStringList accessibleKeyBindings(const QString& action) const override;

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;
    bool isAnimating(Clock::TimePoint now) const override;
    QPainterPath hitArea() const override;
    std::optional<FocusRing> focusRing() const override;
    Curve hoverCurve() const override { return style_->hoverCurve(); }
    Curve pressCurve() const override { return style_->pressCurve(); }

private:
    void applySizePolicy();

    ButtonLabel label_;
    std::shared_ptr<const ButtonStyle> style_;
};

} // namespace corvelle
