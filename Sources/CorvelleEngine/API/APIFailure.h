#pragma once

#include "CorvelleEngine/API/APIContract.h"

#include <QString>
#include <exception>
#include <string>

namespace corvelle {

// The service client's one failure below the engine and the account model. It has no text for
// the user: the rewrite client and the account client map it onto theirs.
class APIFailure : public std::exception {
public:
    enum class Kind { api, network, badResponse, signedOut };

    // The service refused the request with a code and a message written for the user.
    static APIFailure api(APIErrorCode code, QString message) {
        return {Kind::api, code, std::move(message)};
    }
    // The request did not reach the service or broke off; the platform's description.
    static APIFailure network(QString description) {
        return {Kind::network, APIErrorCode::internal, std::move(description)};
    }
    // The answer, or a local step of the exchange, does not follow the contract.
    static APIFailure badResponse(QString detail) {
        return {Kind::badResponse, APIErrorCode::internal, std::move(detail)};
    }
    // No usable session.
    static APIFailure signedOut() { return {Kind::signedOut, APIErrorCode::internal, {}}; }

    Kind kind() const { return kind_; }
    // Meaningful for api only.
    APIErrorCode code() const { return code_; }
    // The service's message, the description or the detail; empty for signedOut.
    const QString& message() const { return message_; }
    bool isUnauthorized() const { return kind_ == Kind::api && code_ == APIErrorCode::unauthorized; }
    const char* what() const noexcept override { return what_.c_str(); }

    bool operator==(const APIFailure& other) const {
        return kind_ == other.kind_ && message_ == other.message_ &&
               (kind_ != Kind::api || code_ == other.code_);
    }

private:
    APIFailure(Kind kind, APIErrorCode code, QString message);

    Kind kind_;
    APIErrorCode code_;
    QString message_;
    std::string what_;
};

// The error a cancelled request or a cancelled wait ends with.
class RequestCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

} // namespace corvelle
