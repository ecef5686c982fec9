#include "CorvellePlatform/Scripted/ScriptedSingleInstance.h"

namespace corvelle {

bool ScriptedSingleInstance::claim() {
    claimed_ = !anotherRuns_;
    return claimed_;
}

bool ScriptedSingleInstance::handOver(const QUrl& url) {
    if (!anotherRuns_)
        return false;
    handedOverURLs_.append(url);
    return true;
}

bool ScriptedSingleInstance::handOver(Request request) {
    if (!anotherRuns_)
        return false;
    handedOverRequests_.append(request);
    return true;
}

} // namespace corvelle
