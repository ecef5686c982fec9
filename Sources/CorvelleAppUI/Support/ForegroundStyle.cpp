/*
 * Turns a style's kind into a concrete colour for one appearance, passing the container's colour
 * through when the style is inherited.
 */
#include "CorvelleAppUI/Support/ForegroundStyle.h"

#include "CorvelleOverlay/OverlayStyle.h"

namespace corvelle {

QColor ForegroundStyle::resolve(Appearance appearance, const QColor& inheritedColor) const {
    switch (kind_) {
    case Kind::inherited:
        return inheritedColor;
    case Kind::primary:
        return OverlayStyle::primaryLabel(appearance);
    case Kind::secondary:
        return OverlayStyle::secondaryLabel(appearance);
    case Kind::tertiary:
        return OverlayStyle::tertiaryLabel(appearance);
    case Kind::adaptive:
        return color_.resolved(appearance);
    }
    // Reached only by a value outside the enumeration; the container's colour is the fallback.
    return inheritedColor;
}

} // namespace corvelle
