// fontconfig keeps a few blocks of its own configuration until exit without a pointer
// LeakSanitizer can see; they are not ours to free. libatspi loses the pending call of a call over
// an application's direct connection that timed out (seen only with full allocation stacks:
// LSAN_OPTIONS=fast_unwind_on_malloc=0, which the browser suite runs with).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:dbind_send_and_allow_reentry\n";
}

namespace corvelle::testing {
// Referenced by ensureGuiApp() so that the linker keeps this file.
void keepLeakSuppressions() {}
} // namespace corvelle::testing
