/*
 * Compares the bytes first and normalizes both texts to NFC only when they differ, so identical
 * texts never need ICU.
 */
#include "CorvelleAgents/TextEquality.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace corvelle {

bool isCanonicallyEqual(std::string_view first, std::string_view second) {
    if (first == second)
        return true;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return false;
    icu::UnicodeString a = nfc->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(first.data(), static_cast<int32_t>(first.size()))),
        status);
    icu::UnicodeString b = nfc->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(second.data(), static_cast<int32_t>(second.size()))),
        status);
    // ICU calls do nothing once status holds a failure, so this one check covers both
    // normalizations; failure counts as unequal.
    return U_SUCCESS(status) && a == b;
}

} // namespace corvelle
