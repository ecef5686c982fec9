/*
 * Implements the shared text models: raw names for the enums, exact rectangle comparison, the
 * choice between message and prompt, access to a phase's payload, error messages and the review
 * limits. A TextContext derives its writing kind from its bundle identifier through PromptApps.
 * Suggestion leaves word counts and diffs to WordDiff, and SuggestionPhase reads whichever
 * alternative its variant holds. The same word limit serves ReviewLimits::exceeds() and the
 * message for a text that is too long.
 */
#include "CorvelleShared/Text/Models.h"

#include "CorvelleAgents/RawValueTable.h"

#include <QSet>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace corvelle {

namespace {

constexpr RawValueTable<WritingKind, 2> writingKinds{
    {{{WritingKind::message, "message"}, {WritingKind::prompt, "prompt"}}}};
constexpr RawValueTable<PlaceholderKind, 2> placeholderKinds{
    {{{PlaceholderKind::formats, "formats"}, {PlaceholderKind::secrets, "secrets"}}}};
constexpr RawValueTable<RewriteSource, 2> rewriteSources{
    {{{RewriteSource::typing, "typing"}, {RewriteSource::agent, "agent"}}}};

bool exactlyEqual(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

} // namespace

bool sameRect(const QRectF& a, const QRectF& b) {
    return exactlyEqual(a, b);
}

bool sameRect(const std::optional<QRectF>& a, const std::optional<QRectF>& b) {
    if (a.has_value() != b.has_value())
        return false;
    // Both are present or both absent by now, so an empty a means two empty values, which count as
    // equal.
    return !a || exactlyEqual(*a, *b);
}

CORVELLE_RAW_VALUE_FUNCTIONS(WritingKind, writingKinds, writingKindFromRawValue, "writing kind")

CORVELLE_RAW_VALUE_FUNCTIONS(PlaceholderKind, placeholderKinds, placeholderKindFromRawValue,
                             "placeholder kind")

CORVELLE_RAW_VALUE_FUNCTIONS(RewriteSource, rewriteSources, rewriteSourceFromRawValue, "rewrite source")

namespace PromptApps {

const QList<App>& all() {
    static const QList<App> apps = {
        {"Claude", "com.anthropic.claudefordesktop"},
        {"ChatGPT", "com.openai.chat"},
        {"Codex", "com.openai.codex"},
        {"OpenCode", "ai.opencode.desktop"},
    };
    return apps;
}

bool contains(const std::optional<QString>& bundleIdentifier) {
    // Built once, on the first call, from all(). An application added to that list is therefore
    // recognised here and in TextContext::kind() without another edit.
    static const QSet<QString> identifiers = [] {
        QSet<QString> set;
        for (const auto& app : all())
            set.insert(app.bundleIdentifier);
        return set;
    }();
    return bundleIdentifier && identifiers.contains(*bundleIdentifier);
}

} // namespace PromptApps

std::optional<QRectF> TextContext::preferredAnchor() const {
    // With neither rectangle known the result is empty; caretRect isn't used as a substitute.
    return anchorRect ? anchorRect : elementFrame;
}

WritingKind TextContext::kind() const {
    // A context without a bundle identifier counts as a message.
    return PromptApps::contains(bundleIdentifier) ? WritingKind::prompt : WritingKind::message;
}

bool TextContext::operator==(const TextContext& other) const {
    // Spelled out because a defaulted comparison would use QRectF's fuzzy one. A field added to
    // TextContext must be added here too, or differences in it go unnoticed.
    return appName == other.appName && bundleIdentifier == other.bundleIdentifier &&
           processIdentifier == other.processIdentifier && text == other.text &&
           textRange == other.textRange && sameRect(anchorRect, other.anchorRect) &&
           sameRect(elementFrame, other.elementFrame) && sameRect(caretRect, other.caretRect);
}

QList<DiffSegment> Suggestion::diff() const {
    return WordDiff::diff(original, revised);
}

qsizetype Suggestion::wordsSaved() const {
    // An original of 12 words and a rewrite of 9 give 3. UsageStats::recordAccepted() accepts a
    // negative result and counts it as 0.
    return WordDiff::wordCount(original) - WordDiff::wordCount(revised);
}

std::optional<TextContext> SuggestionPhase::context() const {
    return std::visit(
        [](const auto& phase) -> std::optional<TextContext> {
            using T = std::decay_t<decltype(phase)>;
            // The branches are chosen at compile time because Idle has no context and Ready and
            // Applying hold theirs inside the suggestion. The last branch takes the remaining
            // alternatives, so a new one needs a `context` member or a branch of its own to
            // compile. The optional context of Failed passes through, empty or not.
            if constexpr (std::is_same_v<T, Idle>)
                return std::nullopt;
            else if constexpr (std::is_same_v<T, Ready> || std::is_same_v<T, Applying>)
                return phase.suggestion.context;
            else
                return phase.context;
        },
        value_);
}

std::optional<Suggestion> SuggestionPhase::suggestion() const {
    if (const auto* ready = as<Ready>())
        return ready->suggestion;
    return std::nullopt;
}

RewriteError::RewriteError(Kind kind, QString detail)
    : kind_(kind), detail_(std::move(detail)), what_(description().toStdString()) {}

QString RewriteError::description() const {
    switch (kind_) {
    case Kind::network:
        return QStringLiteral(u"Can\u2019t reach Corvelle (") + detail_ + QStringLiteral(").");
    case Kind::badResponse:
        return QStringLiteral("Unexpected response (") + detail_ + QStringLiteral(").");
    case Kind::signedOut:
        return QStringLiteral("Sign in to Corvelle to get suggestions.");
    case Kind::upgradeRequired:
        return QStringLiteral(
            "This version of Corvelle is no longer supported. Update the app to keep getting suggestions.");
    case Kind::tooLong:
        // The number is taken from ReviewLimits, so the message follows a change of the limit.
        return QStringLiteral("This text is longer than Corvelle reviews (%1 words).")
            .arg(ReviewLimits::maximumWords);
    case Kind::rateLimited:
        return QStringLiteral("Too many requests right now. Try again in a minute.");
    case Kind::overloaded:
        return QStringLiteral("Corvelle is busy. Try again in a moment.");
    case Kind::refused:
        return QStringLiteral(u"This text can\u2019t be edited.");
    case Kind::lostSecret:
        return QStringLiteral("The rewrite lost a password or key that Corvelle kept on this computer.");
    }
    return {};
}

namespace ReviewLimits {
bool exceeds(QStringView text) {
    // Both limits are inclusive: 8000 code units holding 1000 words pass, while 8001 units or 1001
    // words don't.
    if (text.size() > maximumCharacters)
        return true;
    return WordDiff::wordCount(text) > maximumWords;
}
} // namespace ReviewLimits

} // namespace corvelle
