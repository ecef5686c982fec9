#pragma once

#include <QLoggingCategory>

namespace corvelle {

// The service client's log. Nothing logged here carries a token, a sign-in code or a user's text.
Q_DECLARE_LOGGING_CATEGORY(apiLog)

} // namespace corvelle
