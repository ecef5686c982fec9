/*
 * Builds the review card's texts from a review, a queue length and two instants, without keeping
 * state.
 */
#include "CorvelleOverlay/AgentReviewPresentation.h"

#include <cmath>

namespace corvelle::AgentReviewPresentation {

QString title(const AgentReview& review) {
    const std::string_view name = displayName(review.agent);
    return QString::fromUtf8(name.data(), qsizetype(name.size())) + QStringLiteral(" wants to send to ") +
           review.connectorName;
}

std::optional<QString> more(int queueCount) {
    if (queueCount < 2)
        return std::nullopt;
    return QStringLiteral("+") + QString::number(queueCount - 1) + QStringLiteral(" more");
}

// Rounding up makes 74,200 ms read as 75 seconds, and 1 ms as 1. From the deadline on the result
// is 0 or negative.
qint64 secondsLeft(const QDateTime& deadline, const QDateTime& now) {
    return qint64(std::ceil(double(now.msecsTo(deadline)) / 1000.0));
}

QString countdown(const QDateTime& deadline, const QDateTime& now) {
    const qint64 s = secondsLeft(deadline, now);
    if (s < 1)
        return QStringLiteral("Sending as written\u2026");
    // Seconds are padded to two digits: 65 gives "1:05".
    return QStringLiteral("Sends as written in ") + QString::number(s / 60) + QStringLiteral(":") +
           QString::asprintf("%02lld", static_cast<long long>(s % 60));
}

} // namespace corvelle::AgentReviewPresentation
