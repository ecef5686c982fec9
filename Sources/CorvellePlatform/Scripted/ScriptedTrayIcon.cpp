/*
 * Announces the tray host once both show() and answerLookUp() were called, in either order.
 */
#include "CorvellePlatform/Scripted/ScriptedTrayIcon.h"

namespace corvelle {

void ScriptedTrayIcon::show() {
    shown_ = true;
    answer();
}

void ScriptedTrayIcon::answerLookUp(TrayHost host) {
    scripted_ = host;
    answer();
}

void ScriptedTrayIcon::answer() {
    // Once a known host is announced, later calls change nothing.
    if (!shown_ || !scripted_ || host_ != TrayHost::unknown)
        return;
    host_ = *scripted_;
    emit hostKnown(host_);
}

} // namespace corvelle
