#include "CorvellePlatform/Scripted/ScriptedSingleInstance.h"

namespace corvelle {

bool ScriptedSingleInstance::handOver(const QUrl& url) {
    if (!anotherRuns_)
        return false;
    handedOverURLs_.append(url);
    return true;
}

} // namespace corvelle
