#include <cstdio>

// The proxy and hook commands join here; until then every call is a usage error.
int main() {
    std::fputs("usage: corvelle-agent proxy --agent <tool> --server <name> --connector <id> -- <command> [args...]\n"
               "       corvelle-agent hook --agent claude-code\n",
               stderr);
    return 64;
}
