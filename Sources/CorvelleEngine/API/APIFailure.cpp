/*
 * Builds the what() text once, at construction, because what() hands out a pointer into the stored
 * string and must not throw.
 */
#include "CorvelleEngine/API/APIFailure.h"

namespace corvelle {

APIFailure::APIFailure(Kind kind, APIErrorCode code, QString message)
    : kind_(kind), code_(code), message_(std::move(message)) {
    // The code appears for api only; the other factories pass `internal` merely to fill the field.
    switch (kind_) {
    case Kind::api:
        what_ = "refused (" + std::string(rawValue(code_)) + "): " + message_.toStdString();
        break;
    case Kind::network:
        what_ = "network: " + message_.toStdString();
        break;
    case Kind::badResponse:
        what_ = "bad response: " + message_.toStdString();
        break;
    case Kind::signedOut:
        what_ = "signed out";
        break;
    }
}

} // namespace corvelle
