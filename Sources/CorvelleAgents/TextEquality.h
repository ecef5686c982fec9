#pragma once

#include <string_view>

namespace corvelle {

// Whether two UTF-8 texts are the same text: canonically equivalent forms (NFC) count
// as equal, so a precomposed and a decomposed accent compare equal.
bool isCanonicallyEqual(std::string_view first, std::string_view second);

} // namespace corvelle
