#pragma once

#include "CorvelleShared/Text/SuggestionProviding.h"

#include <QCoreApplication>
#include <memory>
#include <vector>

namespace corvelle::testing {

// A rewrite provider the test plays: every request is recorded with the producer's end of its
// stream, which the test feeds (and watches for cancellation) when it chooses.
class ScriptedRewriteProvider : public SuggestionProviding {
public:
    struct Call {
        RewriteRequest request;
        RewriteFeed feed;
        std::shared_ptr<bool> cancelled;
    };

    std::unique_ptr<RewriteStream> rewrite(const RewriteRequest& request) override {
        auto stream = std::make_unique<RewriteStream>();
        auto cancelled = std::make_shared<bool>(false);
        stream->feed().onCancel([cancelled] { *cancelled = true; });
        calls.push_back(Call{request, stream->feed(), cancelled});
        if (answerAtOnce) {
            for (const auto& update : *answerAtOnce)
                stream->feed().yield(update);
            stream->feed().finish();
        }
        return stream;
    }

    // Every later request is answered with these updates and a normal end.
    std::optional<std::vector<RewriteUpdate>> answerAtOnce;
    std::vector<Call> calls;
};

// Lets queued deliveries (stream updates, queued signals) run.
inline void deliver() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

inline RewriteUpdate complete(QString revised, QString rationale = {}, QList<TextRange> tells = {}) {
    return RewriteUpdate{std::move(revised), std::move(rationale), false, true, std::move(tells)};
}
inline RewriteUpdate partial(QString revised) {
    return RewriteUpdate{std::move(revised), {}, false, false, {}};
}
inline RewriteUpdate unchangedUpdate() {
    return RewriteUpdate{{}, {}, true, true, {}};
}

} // namespace corvelle::testing
