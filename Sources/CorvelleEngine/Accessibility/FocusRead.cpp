#include "CorvelleEngine/Accessibility/FocusRead.h"

namespace corvelle {

bool FocusedField::operator==(const FocusedField& other) const {
    // QString equality compares code units: no normalisation, as identity requires.
    return caret == other.caret && element == other.element && value == other.value &&
           context == other.context;
}

} // namespace corvelle
