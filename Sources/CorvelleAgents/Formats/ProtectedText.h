#pragma once

#include "CorvelleAgents/Catalog/MessageFormat.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvelle {

// A text with the spans a rewrite must not touch (code, links, mentions, secrets)
// replaced by numbered placeholders "⟦k⟧", and the spans themselves. Replacing each
// placeholder of `text` by its token gives back the protected input exactly.
//
// All functions are pure and may run on any thread at once. Matching runs on UTF-16
// code units; texts in and out are UTF-8, and bytes outside the protected spans are
// copied through unchanged, even when they are not valid UTF-8.
struct ProtectedText {
    // A compiled regular expression of the protection lists, created once on first use and shared.
    class Pattern;

    // The compiled patterns, by name, and the lists they are used in.
    struct Patterns {
        static const Pattern& existingPlaceholder();
        static const Pattern& fencedCode();
        static const Pattern& inlineCode();
        static const Pattern& markdownLink();
        static const Pattern& angleToken();
        static const Pattern& url();
        static const Pattern& email();
        static const Pattern& handle();
        static const Pattern& emojiCode();

        static const Pattern& privateKey();
        static const Pattern& urlPassword();
        static const Pattern& labeledValue();
        static const Pattern& envLabeledValue();
        static const Pattern& bearerToken();
        static const Pattern& prefixedToken();
        static const Pattern& jwt();
        static const Pattern& slackWebhook();

        // Highest precedence first.
        static const std::vector<const Pattern*>& forFormat(MessageFormat format);
        // The secret detectors, in the order they are tried.
        static const std::vector<const Pattern*>& secrets();
    };

    std::string text;
    std::vector<std::string> tokens;

    // Protects what `format` renders specially: code, links, tokens, addresses, handles, emoji codes.
    static ProtectedText protect(std::string_view text, MessageFormat format);
    // Earlier patterns claim their spans first; a later match that overlaps one is dropped.
    static ProtectedText protect(std::string_view text, const std::vector<const Pattern*>& patterns);
    // Protects secrets; a text without any comes back unchanged, placeholder-shaped runs included.
    static ProtectedText protectSecrets(std::string_view text);

    // The rewrite with every placeholder replaced by its token, or nothing unless the
    // rewrite holds each placeholder exactly once and no other bracketed run.
    std::optional<std::string> restore(std::string_view rewritten) const;
    // For a rewrite still arriving: replaces the placeholders it knows, keeps others,
    // and hides an unfinished placeholder at the end. Never fails.
    std::string restoreKnownPlaceholders(std::string_view partial) const;

    // "⟦k⟧".
    static std::string placeholder(size_t number);

    bool operator==(const ProtectedText&) const = default;
};

} // namespace corvelle
