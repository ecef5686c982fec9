#pragma once

#include "CorvelleShared/Theme/Theme.h"

#include <QColor>

namespace corvelle {

// The colour a text or symbol is drawn in: a palette colour, or one of the platform's
// hierarchical label styles, or whatever its container hands down (inherited).
class ForegroundStyle {
public:
    static ForegroundStyle inherited() { return ForegroundStyle(Kind::inherited); }
    // The platform's label colours, as the overlay draws them (OverlayStyle).
    static ForegroundStyle primary() { return ForegroundStyle(Kind::primary); }
    static ForegroundStyle secondary() { return ForegroundStyle(Kind::secondary); }
    static ForegroundStyle tertiary() { return ForegroundStyle(Kind::tertiary); }
    // A palette colour (Theme::ink(), Theme::warning()...), also written as the colour itself.
    ForegroundStyle(const AdaptiveColor& color) : kind_(Kind::adaptive), color_(color) {}
    static ForegroundStyle fixed(const QColor& color) { return AdaptiveColor{color, color}; }

    // The colour in that appearance; `inheritedColor` is the container's.
    QColor resolve(Appearance appearance, const QColor& inheritedColor) const;
    bool isInherited() const { return kind_ == Kind::inherited; }

    bool operator==(const ForegroundStyle&) const = default;

private:
    enum class Kind { inherited, primary, secondary, tertiary, adaptive };
    explicit ForegroundStyle(Kind kind) : kind_(kind) {}

    Kind kind_;
    AdaptiveColor color_;
};

} // namespace corvelle
