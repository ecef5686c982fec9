// fontconfig keeps a few blocks of its own configuration until exit without a pointer
// LeakSanitizer can see; they are not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace corvelle::testing {
// Referenced by ensureGuiApp() so that the linker keeps this file.
void keepLeakSuppressions() {}
} // namespace corvelle::testing
