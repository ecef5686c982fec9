// Protection must stay linear in the text length whatever the text holds: each input
// kind runs at three sizes, and bytes_per_second should not fall as the size grows. Secret
// protection must keep at least 10 MB/s at 1 MiB on every input, within 4 times the input's
// size in memory beyond the result it returns.
#include "CorvelleAgents/Formats/ProtectedText.h"
#include "ProcessTime.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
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
    {"blanks after an assignment", "TOKEN=", " "},
    {"environment names", "", "PASS"},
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

// Inputs made to be slow for secret protection, each at 1 MiB: labels followed by what can
// never be their value, labels over and over, and many secrets. Each runs beside the anchor,
// ordinary prose of the same size protected the same way in the same run, with the ratio of
// their speeds (1 = as fast as prose) and the peak memory the protection took, as a multiple
// of the input's size, beside the size of the result it returns (where secrets stand every few
// bytes, each one's placeholder and token string make the result alone several times the input)
// and what the protection took beyond it.
const InputKind hostileKinds[] = {
    {"TOKEN= and blanks", "TOKEN=", " "},
    {"token: and blanks", "token:", " "},
    {"password: and tabs", "password:", "\t"},
    {"api key = and blanks, line break, blanks", "api key =", "  \n  "},
    {"Bearer and blanks", "Bearer", " "},
    {"label and an unclosed quote", "secret: \"", "a "},
    {"PASS repeated", "", "PASS"},
    {"pass repeated", "", "pass"},
    {"PASSWORD_ repeated", "", "PASSWORD_"},
    {"pw_ repeated", "", "pw_"},
    {"labels and separators", "", "token: "},
    {"TOKEN=x repeated (a secret every 8 bytes)", "", "TOKEN=x "},
    {"prefixes repeated", "", "sk-ghp_AKIA"},
    {"eyJ repeated", "", "eyJ."},
    {"text beyond ASCII", "", "Пароль: нет, токен: позже. "},
};

// Bytes per second of protecting `text`, on this process's CPU time.
double secretsSpeed(const std::string& text, int rounds) {
    const double start = corvelle::processSeconds();
    for (int round = 0; round < rounds; ++round)
        benchmark::DoNotOptimize(ProtectedText::protectSecrets(text));
    return double(text.size()) * rounds / (corvelle::processSeconds() - start);
}

// The most memory protecting `text` once takes, as a multiple of its size: measured in a child
// process, from its high-water mark before and after.
double peakMemoryRatio(const std::string& text) {
    const auto highWater = [] {
        long kilobytes = 0;
        if (FILE* status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, status))
                if (std::strncmp(line, "VmHWM:", 6) == 0)
                    kilobytes = std::atol(line + 6);
            std::fclose(status);
        }
        return kilobytes * 1024.0;
    };
    int channel[2];
    if (::pipe(channel) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // What the benchmark freed before stays in the heap, ready to be used again without
        // raising the high-water mark: given back first, so that all the protection uses counts.
        ::malloc_trim(0);
        // Resets the high-water mark to what is in use now.
        if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", clear);
            std::fclose(clear);
        }
        const double before = highWater();
        benchmark::DoNotOptimize(ProtectedText::protectSecrets(text));
        const double ratio = (highWater() - before) / double(text.size());
        (void)!::write(channel[1], &ratio, sizeof ratio);
        ::_exit(0);
    }
    ::close(channel[1]);
    double ratio = -1;
    if (child < 0 || ::read(channel[0], &ratio, sizeof ratio) != sizeof ratio)
        ratio = -1;
    ::close(channel[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return ratio;
}

// The size of the protected result itself (its text, its token strings and what they hold
// outside themselves), as a multiple of the input's size: memory any protection must take.
double resultRatio(const std::string& text) {
    const ProtectedText result = ProtectedText::protectSecrets(text);
    size_t bytes = result.text.capacity() + 1 + result.tokens.capacity() * sizeof(std::string);
    for (const std::string& token : result.tokens) {
        const auto* inside = reinterpret_cast<const char*>(&token);
        if (token.data() < inside || token.data() >= inside + sizeof token)
            bytes += token.capacity() + 1;
    }
    return double(bytes) / double(text.size());
}

void BM_SecretsOnHostileInput(benchmark::State& state) {
    const auto& kind = hostileKinds[static_cast<size_t>(state.range(0))];
    constexpr size_t size = 1 << 20;
    const auto text = makeInput(kind, size);
    const auto prose = makeInput(kinds[0], size);
    double hostileSpeed = 0;
    double anchorSpeed = 0;
    for (auto _ : state) {
        anchorSpeed += secretsSpeed(prose, 1);
        hostileSpeed += secretsSpeed(text, 1);
    }
    const double rounds = double(state.iterations());
    state.counters["MB/s"] = hostileSpeed / rounds / 1e6;
    state.counters["prose MB/s"] = anchorSpeed / rounds / 1e6;
    state.counters["ratio"] = hostileSpeed / anchorSpeed;
    const double peak = peakMemoryRatio(text);
    const double result = resultRatio(text);
    state.counters["peak memory / input"] = peak;
    state.counters["result / input"] = result;
    state.counters["peak beyond result / input"] = peak - result;
    state.SetLabel(kind.name);
}

BENCHMARK(BM_SecretsOnHostileInput)
    ->DenseRange(0, std::size(hostileKinds) - 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProtectMarkdown)->Apply(kindsAndSizes);
BENCHMARK(BM_ProtectSecrets)->Apply(kindsAndSizes);
BENCHMARK(BM_RestoreKnownPlaceholders)->Apply(kindsAndSizes);
BENCHMARK(BM_ProtectEachPattern)->Apply(patternsAndKinds);

} // namespace

BENCHMARK_MAIN();
