#include <cstdio>

// The application shell arrives with its own issue; until then this says what exists.
int main() {
    std::puts("Corvelle: the menu-bar application is not built yet.\n"
              "What exists so far is the agent integration library and its tests (make test).");
    return 0;
}
