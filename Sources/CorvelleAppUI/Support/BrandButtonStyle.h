#pragma once

#include "CorvelleAppUI/Support/ButtonStyle.h"

namespace corvelle {

// The three sizes of the house buttons.
enum class BrandButtonSize { regular, large, extraLarge };

struct BrandButtonMetrics {
    double fontSize;
    double horizontalPadding;
    double height;

    static BrandButtonMetrics of(BrandButtonSize size);
    bool operator==(const BrandButtonMetrics&) const = default;
};

enum class BrandButtonKind { primary, secondary, destructive };

// The capsule buttons of the main window and onboarding: filled or outlined capsules whose fill
// follows hover and press, with a focus ring 3.5 pt outside. The public styles below differ only
// in their kind.
class BrandButtonStyle : public ButtonStyle {
public:
    BrandButtonStyle(BrandButtonKind kind, BrandButtonSize size) : kind_(kind), size_(size) {}

    BrandButtonKind kind() const { return kind_; }
    BrandButtonSize size() const { return size_; }

    // 0 idle (or disabled), 1 hovered, 2 pressed; pressing wins over hovering.
    static int interactionIndex(bool enabled, bool hovered, bool pressed);
    // The fill at an interaction index: primary mixes Theme.accent with black in OKLab; the
    // others are Theme.ink or Theme.del at an opacity.
    static QColor fill(BrandButtonKind kind, Appearance appearance, int interactionIndex);
    // Between the indices, as hover and press animate (each 0 to 1).
    static QColor fill(BrandButtonKind kind, Appearance appearance, double hover, double press);
    // The capsule's inside border (transparent for primary).
    static QColor outline(BrandButtonKind kind, Appearance appearance);
    static QColor labelColor(BrandButtonKind kind, Appearance appearance);
    // 0.97 while pressed and enabled.
    static double scale(bool enabled, double press);
    // 1, or 0.45 disabled.
    static double opacity(bool enabled);

    QSizeF sizeThatFits(const ButtonLabel& label, Appearance appearance) const override;
    void paint(QPainter& painter, const QRectF& bounds, const ButtonLabel& label,
               const ButtonStyleState& state) const override;
    QPainterPath hitArea(const QRectF& bounds) const override;
    std::optional<FocusRing> focusRing(const QRectF& bounds, Appearance appearance) const override;

private:
    ButtonLabel::Defaults defaults(Appearance appearance) const;

    BrandButtonKind kind_;
    BrandButtonSize size_;
};

struct BrandPrimaryButtonStyle : BrandButtonStyle {
    explicit BrandPrimaryButtonStyle(BrandButtonSize size = BrandButtonSize::regular)
        : BrandButtonStyle(BrandButtonKind::primary, size) {}
};

struct BrandSecondaryButtonStyle : BrandButtonStyle {
    explicit BrandSecondaryButtonStyle(BrandButtonSize size = BrandButtonSize::regular)
        : BrandButtonStyle(BrandButtonKind::secondary, size) {}
};

struct BrandDestructiveButtonStyle : BrandButtonStyle {
    explicit BrandDestructiveButtonStyle(BrandButtonSize size = BrandButtonSize::regular)
        : BrandButtonStyle(BrandButtonKind::destructive, size) {}
};

// The text-link button: the label alone in Theme.accentText, dimmed while hovered and pressed,
// with a rounded focus ring 4 pt outside the label. Only the size's font size is used.
class BrandLinkButtonStyle : public ButtonStyle {
public:
    explicit BrandLinkButtonStyle(BrandButtonSize size = BrandButtonSize::regular) : size_(size) {}

    BrandButtonSize size() const { return size_; }
    // 0.45 disabled; enabled: 0.55 pressed, else 0.78 hovered, else 1 (between, as they animate).
    static double opacity(bool enabled, double hover, double press);

    QSizeF sizeThatFits(const ButtonLabel& label, Appearance appearance) const override;
    void paint(QPainter& painter, const QRectF& bounds, const ButtonLabel& label,
               const ButtonStyleState& state) const override;
    std::optional<FocusRing> focusRing(const QRectF& bounds, Appearance appearance) const override;

private:
    ButtonLabel::Defaults defaults(Appearance appearance) const;

    BrandButtonSize size_;
};

} // namespace corvelle
