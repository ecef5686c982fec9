/*
 * Builds the text shown to the user for a failed account operation, and for any other exception
 * that reaches the user.
 */
#include "CorvelleShared/Account/AccountError.h"

namespace corvelle {

// description() reads kind_ and message_, so what_ must stay declared after them. Keeping the text
// as a member keeps the pointer from what() valid as long as the error lives.
AccountError::AccountError(Kind kind, const QString& message)
    : kind_(kind), message_(message), what_(description().toStdString()) {}

QString AccountError::description() const {
    switch (kind_) {
    case Kind::refused:
        return message_;
    case Kind::network:
        return QStringLiteral(u"Can’t reach Corvelle (") + message_ + QStringLiteral(u").");
    case Kind::badResponse:
        return QStringLiteral(u"Unexpected response from Corvelle (") + message_ + QStringLiteral(u").");
    case Kind::cancelled:
        return QStringLiteral(u"Sign-in was cancelled.");
    case Kind::signInInProgress:
        return QStringLiteral(u"Finish the sign-in that’s already open.");
    case Kind::signedOut:
        return QStringLiteral(u"You’re signed out. Sign in again.");
    }
    return {};
}

QString userFacingDescription(std::exception_ptr error) {
    // Rethrowing is how the type behind the pointer is found, so error must not be null.
    // AccountError is itself a std::exception and has to be caught first.
    try {
        std::rethrow_exception(error);
    } catch (const AccountError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral(u"The operation couldn’t be completed.");
    }
}

} // namespace corvelle
