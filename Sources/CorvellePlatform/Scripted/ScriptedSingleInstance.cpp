/*
 * Answers claims and hand-overs from the flags a test sets; hand-overs are recorded only while
 * another instance is said to run.
 */
#include "CorvellePlatform/Scripted/ScriptedSingleInstance.h"

namespace corvelle {

bool ScriptedSingleInstance::claim() {
    claimed_ = !anotherRuns_;
    return claimed_;
}

SingleInstance::Delivery ScriptedSingleInstance::handOver(const QUrl& url) {
    if (!anotherRuns_)
        return Delivery::failed;
    handedOverURLs_.append(url);
    // The address is already recorded, even when the answer is nobodyWaits.
    return anotherWaits_ ? Delivery::taken : Delivery::nobodyWaits;
}

bool ScriptedSingleInstance::handOver(Request request) {
    if (!anotherRuns_)
        return false;
    handedOverRequests_.append(request);
    return true;
}

} // namespace corvelle
