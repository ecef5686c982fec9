#pragma once

#include "CorvelleEngine/API/APIClient.h"
#include "CorvelleShared/Text/SuggestionProviding.h"

#include <memory>

namespace corvelle {

// The rewrite provider over the service: for each request it hides secrets behind placeholders,
// posts the request, reads the answer's events as they arrive and delivers each as an update,
// until the completing one. Every failure ends the stream as a RewriteError; cancelling or
// dropping the stream aborts the request. Main thread only; requests may overlap freely.
class RewriteClient final : public SuggestionProviding {
public:
    explicit RewriteClient(std::shared_ptr<APIClient> api);

    std::unique_ptr<RewriteStream> rewrite(const RewriteRequest& request) override;

    static RewriteError rewriteError(const APIFailure& failure);
    static RewriteError rewriteError(APIErrorCode code, const QString& message);

private:
    std::shared_ptr<APIClient> api_;
};

} // namespace corvelle
