// Protection must stay linear in the text length whatever the text holds: each input
// kind runs at three sizes, and bytes_per_second should not fall as the size grows.
#include "CorvelleAgents/Formats/ProtectedText.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

using corvelle::MessageFormat;
using corvelle::ProtectedText;

struct InputKind {
    const char* name;
    std::string head; // once at the start
    std::string unit; // repeated up to the size
};

const InputKind kinds[] = {
    {"prose", "",
     "Hi @ann, the deploy of `api` is done: see [notes](https://example.com/notes) and mail ops@example.com. "
     "The new password: hunter2 goes in the vault, and GITHUB_TOKEN=abc stays out of git :tada:\n"},
    {"backticks", "", "`"},
    {"unclosed fence", "```", "a b "},
    {"unclosed brackets", "", "["},
    {"unclosed label", "[", "a "},
    {"at signs", "", "@"},
    {"angle brackets", "", "<"},
    {"colons", "", ":"},
    {"placeholder brackets", "", "⟦"},
    {"line without white space", "", "ab.cd-ef_gh/"},
    {"address without at sign", "", "a."},
    {"token segments", "", "eyJ-"},
    {"blanks after a label", "password:", " "},
    {"label words", "", "pw_"},
    {"private key without end", "-----BEGIN PRIVATE KEY-----\n", "MIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n"},
    {"url run", "https://", "a("},
    {"links without closing parenthesis", "", "[a]("},
};

std::string makeInput(const InputKind& kind, size_t size) {
    std::string text = kind.head;
    while (text.size() < size)
        text += kind.unit;
    return text;
}

template <typename Protect> void run(benchmark::State& state, Protect protect) {
    const auto& kind = kinds[static_cast<size_t>(state.range(0))];
    const auto text = makeInput(kind, static_cast<size_t>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(protect(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetLabel(kind.name);
}

void BM_ProtectMarkdown(benchmark::State& state) {
    run(state, [](const std::string& text) { return ProtectedText::protect(text, MessageFormat::markdown); });
}

void BM_ProtectSecrets(benchmark::State& state) {
    run(state, [](const std::string& text) { return ProtectedText::protectSecrets(text); });
}

void BM_RestoreKnownPlaceholders(benchmark::State& state) {
    const ProtectedText protectedText{"⟦1⟧", {"token"}};
    run(state, [&](const std::string& text) { return protectedText.restoreKnownPlaceholders(text); });
}

void kindsAndSizes(benchmark::internal::Benchmark* benchmark) {
    for (int64_t kind = 0; kind < static_cast<int64_t>(std::size(kinds)); ++kind)
        for (int64_t size : {1 << 16, 1 << 18, 1 << 20})
            benchmark->Args({kind, size});
    benchmark->Unit(benchmark::kMillisecond);
}

// Each pattern alone on each input, so that the slowest input of every pattern shows.
struct NamedPattern {
    const char* name;
    const ProtectedText::Pattern& (*pattern)();
};

const NamedPattern patterns[] = {
    {"existingPlaceholder", ProtectedText::Patterns::existingPlaceholder},
    {"fencedCode", ProtectedText::Patterns::fencedCode},
    {"inlineCode", ProtectedText::Patterns::inlineCode},
    {"markdownLink", ProtectedText::Patterns::markdownLink},
    {"angleToken", ProtectedText::Patterns::angleToken},
    {"url", ProtectedText::Patterns::url},
    {"email", ProtectedText::Patterns::email},
    {"handle", ProtectedText::Patterns::handle},
    {"emojiCode", ProtectedText::Patterns::emojiCode},
    {"privateKey", ProtectedText::Patterns::privateKey},
    {"urlPassword", ProtectedText::Patterns::urlPassword},
    {"labeledValue", ProtectedText::Patterns::labeledValue},
    {"envLabeledValue", ProtectedText::Patterns::envLabeledValue},
    {"bearerToken", ProtectedText::Patterns::bearerToken},
    {"prefixedToken", ProtectedText::Patterns::prefixedToken},
    {"jwt", ProtectedText::Patterns::jwt},
    {"slackWebhook", ProtectedText::Patterns::slackWebhook},
};

void BM_ProtectEachPattern(benchmark::State& state) {
    const auto& named = patterns[static_cast<size_t>(state.range(0))];
    const std::vector<const ProtectedText::Pattern*> list{&named.pattern()};
    const auto& kind = kinds[static_cast<size_t>(state.range(1))];
    const auto text = makeInput(kind, 1 << 16);
    for (auto _ : state)
        benchmark::DoNotOptimize(ProtectedText::protect(text, list));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetLabel(std::string(named.name) + " / " + kind.name);
}

void patternsAndKinds(benchmark::internal::Benchmark* benchmark) {
    for (int64_t pattern = 0; pattern < static_cast<int64_t>(std::size(patterns)); ++pattern)
        for (int64_t kind = 0; kind < static_cast<int64_t>(std::size(kinds)); ++kind)
            benchmark->Args({pattern, kind});
    benchmark->Unit(benchmark::kMillisecond)->MinTime(0.02);
}

BENCHMARK(BM_ProtectMarkdown)->Apply(kindsAndSizes);
BENCHMARK(BM_ProtectSecrets)->Apply(kindsAndSizes);
BENCHMARK(BM_RestoreKnownPlaceholders)->Apply(kindsAndSizes);
BENCHMARK(BM_ProtectEachPattern)->Apply(patternsAndKinds);

} // namespace

BENCHMARK_MAIN();
