#pragma once

#include "CorvelleShared/Text/WordDiff.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>
#include <array>
#include <cstdint>
#include <exception>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace corvelle {

// A stretch of text in UTF-16 code units, as the accessibility API and the rewrite
// service exchange it.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

// Screen rectangles are in points with the origin at the bottom left of the main
// screen and y growing upwards. QRectF's own == is fuzzy; these compare exactly.
bool sameRect(const QRectF& a, const QRectF& b);
bool sameRect(const std::optional<QRectF>& a, const std::optional<QRectF>& b);

// Who a text is written for: people, or an AI chat application.
enum class WritingKind { message, prompt };
std::string_view rawValue(WritingKind kind);
std::optional<WritingKind> writingKindFromRawValue(std::string_view raw);
void to_json(nlohmann::json& json, WritingKind kind);
void from_json(const nlohmann::json& json, WritingKind& kind);

// The AI chat applications whose fields hold prompts.
namespace PromptApps {
struct App {
    QString name;
    QString bundleIdentifier;
    bool operator==(const App&) const = default;
};
const QList<App>& all();
// Exact, case-sensitive membership; false for no identifier.
bool contains(const std::optional<QString>& bundleIdentifier);
} // namespace PromptApps

// A snapshot of the focused text field.
struct TextContext {
    QString appName;
    std::optional<QString> bundleIdentifier;
    int32_t processIdentifier = 0;
    QString text;        // the text under review
    TextRange textRange; // where `text` lies in the field's whole value
    std::optional<QRectF> anchorRect = std::nullopt;
    std::optional<QRectF> elementFrame = std::nullopt;
    std::optional<QRectF> caretRect = std::nullopt;

    // The text's own rectangle when known, else the element's frame.
    std::optional<QRectF> preferredAnchor() const;
    WritingKind kind() const;

    bool operator==(const TextContext& other) const;
};

// One complete rewrite offered to the user.
struct Suggestion {
    QUuid id = QUuid::createUuid();
    TextContext context;
    QString original;
    QString revised;
    QString rationale;      // may be empty
    QList<TextRange> tells; // ranges of `original` flagged by the service, in the order received

    // Computed on every call.
    QList<DiffSegment> diff() const;
    qsizetype wordsSaved() const; // negative when the rewrite is longer

    bool operator==(const Suggestion&) const = default;
};

// The one phase of the text-polishing road: written by the engine, read by everyone.
class SuggestionPhase {
public:
    struct Watching {
        TextContext context;
        bool operator==(const Watching&) const = default;
    };
    struct Analyzing {
        TextContext context;
        QList<TextRange> tells;
        bool operator==(const Analyzing&) const = default;
    };
    struct Streaming {
        TextContext context;
        QString partial;
        bool operator==(const Streaming&) const = default;
    };
    struct Ready {
        Suggestion suggestion;
        bool operator==(const Ready&) const = default;
    };
    struct Applying {
        Suggestion suggestion;
        bool operator==(const Applying&) const = default;
    };
    struct Polished {
        TextContext context;
        bool operator==(const Polished&) const = default;
    };
    struct TooLong {
        TextContext context;
        qsizetype words = 0;
        bool operator==(const TooLong&) const = default;
    };
    struct Applied {
        TextContext context;
        qsizetype wordsSaved = 0;
        bool operator==(const Applied&) const = default;
    };
    struct CopiedToClipboard {
        TextContext context;
        bool operator==(const CopiedToClipboard&) const = default;
    };
    struct Failed {
        std::optional<TextContext> context;
        QString message;
        bool operator==(const Failed&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };

    // Case order is the order of the alternatives.
    enum class Case {
        watching,
        analyzing,
        streaming,
        ready,
        applying,
        polished,
        tooLong,
        applied,
        copiedToClipboard,
        failed,
        idle
    };
    using Value = std::variant<Watching, Analyzing, Streaming, Ready, Applying, Polished, TooLong, Applied,
                               CopiedToClipboard, Failed, Idle>;

    SuggestionPhase() = default; // idle
    template <typename T>
    requires std::is_constructible_v<Value, T> SuggestionPhase(T value) : value_(std::move(value)) {}

    static SuggestionPhase watching(TextContext context) { return Watching{std::move(context)}; }
    static SuggestionPhase analyzing(TextContext context, QList<TextRange> tells = {}) {
        return Analyzing{std::move(context), std::move(tells)};
    }
    static SuggestionPhase streaming(TextContext context, QString partial) {
        return Streaming{std::move(context), std::move(partial)};
    }
    static SuggestionPhase ready(Suggestion suggestion) { return Ready{std::move(suggestion)}; }
    static SuggestionPhase applying(Suggestion suggestion) { return Applying{std::move(suggestion)}; }
    static SuggestionPhase polished(TextContext context) { return Polished{std::move(context)}; }
    static SuggestionPhase tooLong(TextContext context, qsizetype words) {
        return TooLong{std::move(context), words};
    }
    static SuggestionPhase applied(TextContext context, qsizetype wordsSaved) {
        return Applied{std::move(context), wordsSaved};
    }
    static SuggestionPhase copiedToClipboard(TextContext context) {
        return CopiedToClipboard{std::move(context)};
    }
    static SuggestionPhase failed(std::optional<TextContext> context, QString message) {
        return Failed{std::move(context), std::move(message)};
    }
    static SuggestionPhase idle() { return Idle{}; }

    Case kind() const { return Case(value_.index()); }
    const Value& value() const { return value_; }
    template <typename T> const T* as() const { return std::get_if<T>(&value_); }

    // The case's text context: the payload's, the suggestion's for ready and applying,
    // the optional one of failed, none for idle.
    std::optional<TextContext> context() const;
    // The suggestion of ready only (not of applying).
    std::optional<Suggestion> suggestion() const;

    bool operator==(const SuggestionPhase&) const = default;

private:
    Value value_ = Idle{};
};

// Kinds of numbered placeholders a request's text holds, which the rewrite must carry
// back unchanged: code, links and mentions; passwords, keys and tokens.
enum class PlaceholderKind { formats, secrets };
inline constexpr std::array<PlaceholderKind, 2> allPlaceholderKinds{PlaceholderKind::formats,
                                                                    PlaceholderKind::secrets};
std::string_view rawValue(PlaceholderKind kind);
std::optional<PlaceholderKind> placeholderKindFromRawValue(std::string_view raw);
void to_json(nlohmann::json& json, PlaceholderKind kind);
void from_json(const nlohmann::json& json, PlaceholderKind& kind);

// Where a text to rewrite comes from: the user typing in a field, or an AI agent tool.
enum class RewriteSource { typing, agent };
std::string_view rawValue(RewriteSource source);
std::optional<RewriteSource> rewriteSourceFromRawValue(std::string_view raw);
void to_json(nlohmann::json& json, RewriteSource source);
void from_json(const nlohmann::json& json, RewriteSource& source);

struct RewriteRequest {
    QString text;
    QString appName;
    WritingKind kind = WritingKind::message;
    std::set<PlaceholderKind> placeholders;
    RewriteSource source = RewriteSource::typing;

    bool operator==(const RewriteRequest&) const = default;
};

// One step of a streamed rewrite; each carries everything received so far.
struct RewriteUpdate {
    QString revised; // empty while only tells arrive, or when the text is already clear
    QString rationale;
    bool unchanged = false;
    bool isComplete = false;
    QList<TextRange> tells; // ranges into the request's text

    bool operator==(const RewriteUpdate&) const = default;
};

// A failed rewrite as the engine and the agent polish service see it.
class RewriteError : public std::exception {
public:
    enum class Kind {
        network,
        badResponse,
        signedOut,
        upgradeRequired,
        tooLong,
        rateLimited,
        overloaded,
        refused,
        lostSecret
    };

    static RewriteError network(QString detail) { return RewriteError(Kind::network, std::move(detail)); }
    static RewriteError badResponse(QString detail) {
        return RewriteError(Kind::badResponse, std::move(detail));
    }
    static RewriteError signedOut() { return RewriteError(Kind::signedOut); }
    static RewriteError upgradeRequired() { return RewriteError(Kind::upgradeRequired); }
    static RewriteError tooLong() { return RewriteError(Kind::tooLong); }
    static RewriteError rateLimited() { return RewriteError(Kind::rateLimited); }
    static RewriteError overloaded() { return RewriteError(Kind::overloaded); }
    static RewriteError refused() { return RewriteError(Kind::refused); }
    static RewriteError lostSecret() { return RewriteError(Kind::lostSecret); }

    explicit RewriteError(Kind kind, QString detail = {});

    Kind kind() const { return kind_; }
    // The detail of network and bad-response failures; empty for the others.
    const QString& detail() const { return detail_; }
    // The message shown to the user.
    QString description() const;
    const char* what() const noexcept override { return what_.c_str(); }

    bool operator==(const RewriteError& other) const {
        return kind_ == other.kind_ && detail_ == other.detail_;
    }

private:
    Kind kind_;
    QString detail_;
    std::string what_;
};

// The limits beyond which a text is not reviewed.
namespace ReviewLimits {
inline constexpr qsizetype maximumWords = 1000;
inline constexpr qsizetype maximumCharacters = 8000; // UTF-16 code units
// Length first, so very long texts are never word-counted.
bool exceeds(QStringView text);
} // namespace ReviewLimits

// Keycap labels of the global hot keys.
namespace Shortcuts {
// The hot keys are Control+Alt combinations on Linux; the labels name the keys as Linux
// desktops print them.
inline constexpr QStringView reviewNow = u"Ctrl+Alt+P";
inline constexpr QStringView accept = u"Ctrl+Alt+\u21A9"; // Return
inline constexpr QStringView dismiss = u"esc";            // Escape
} // namespace Shortcuts

} // namespace corvelle
