#pragma once

#include <QString>
#include <exception>
#include <string>

namespace corvelle {

// The failure of an account operation, with the text the user is shown.
class AccountError : public std::exception {
public:
    enum class Kind { refused, network, badResponse, cancelled, signInInProgress, signedOut };

    static AccountError refused(const QString& message) { return {Kind::refused, message}; }
    static AccountError network(const QString& message) { return {Kind::network, message}; }
    static AccountError badResponse(const QString& message) { return {Kind::badResponse, message}; }
    static AccountError cancelled() { return {Kind::cancelled, {}}; }
    static AccountError signInInProgress() { return {Kind::signInInProgress, {}}; }
    static AccountError signedOut() { return {Kind::signedOut, {}}; }

    Kind kind() const { return kind_; }
    // The carried message of refused, network and badResponse; empty for the others.
    const QString& message() const { return message_; }
    // The user-facing description.
    QString description() const;
    const char* what() const noexcept override { return what_.c_str(); }

    bool operator==(const AccountError& other) const {
        return kind_ == other.kind_ && message_ == other.message_;
    }

private:
    AccountError(Kind kind, const QString& message);

    Kind kind_;
    QString message_;
    std::string what_;
};

// What the user is shown for any failure: an AccountError's description, a standard
// exception's message, or a general text for anything else.
QString userFacingDescription(std::exception_ptr error);

} // namespace corvelle
