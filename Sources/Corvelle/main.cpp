#include <cstdio>

// The application shell arrives with its own issue; until then this says what exists.
int main() {
    std::puts("Corvelle: the menu-bar application is not built yet.\n"
              "What exists so far: the corvelle-agent tool beside this program, the agent integration\n"
              "library and the shared models and stores, with their tests (make test).");
    return 0;
}
