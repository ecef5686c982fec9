#pragma once

namespace corvelle {

// The font system's first use in a process (the system's font list read, the theme's faces
// opened) costs several milliseconds. Started at launch on a helper thread, it is done while the
// application waits for the desktop, before the first window's first frame needs it. Only for a
// process whose font set-up is final: the snapshot renderer sets its own first.
void prepareFontsAhead();

} // namespace corvelle
