#pragma once

// The command channel of the GTK fixture programs, as CommandInput.h is for the Qt ones: one
// command a line on standard input, answers a line each on standard output; texts travel as
// hexadecimal UTF-8 and positions as UTF-16 code units, which GTK counts as code points.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <glib.h>
#include <string>
#include <unistd.h>
#include <vector>

// Writes one answer line and flushes it at once: the test is waiting for it.
inline void answer(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

inline std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(char(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

inline std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

// Code points of the UTF-8 text up to a UTF-16 position, and back.
inline int codePointsAt(const std::string& text, int utf16) {
    glong units = 0;
    int points = 0;
    for (const char* p = text.c_str(); *p && units < utf16; p = g_utf8_next_char(p), ++points)
        units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
    return points;
}

inline int utf16At(const std::string& text, int points) {
    int units = 0, i = 0;
    for (const char* p = text.c_str(); *p && i < points; p = g_utf8_next_char(p), ++i)
        units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
    return units;
}

// Hands each command that arrives on standard input, as its words (a blank line is no command),
// to `command` from the main loop; the end of input calls `ended`.
inline void watchCommands(std::function<void(const std::vector<std::string>& words)> command,
                          std::function<void()> ended) {
    struct Watch {
        std::function<void(const std::vector<std::string>&)> command;
        std::function<void()> ended;
        std::string pending;
    };
    auto* watch = new Watch{std::move(command), std::move(ended), {}};
    GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
    g_io_add_watch(
        input, GIOCondition(G_IO_IN | G_IO_HUP),
        [](GIOChannel*, GIOCondition, gpointer data) -> gboolean {
            auto* watch = static_cast<Watch*>(data);
            char chunk[4096];
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0) {
                watch->ended();
                return FALSE;
            }
            watch->pending.append(chunk, size_t(n));
            for (size_t end; (end = watch->pending.find('\n')) != std::string::npos;) {
                const std::string line = watch->pending.substr(0, end);
                watch->pending.erase(0, end + 1);
                std::vector<std::string> words;
                for (size_t at = 0; at < line.size();) {
                    size_t space = line.find(' ', at);
                    if (space == std::string::npos)
                        space = line.size();
                    if (space > at)
                        words.push_back(line.substr(at, space - at));
                    at = space + 1;
                }
                if (!words.empty())
                    watch->command(words);
            }
            return TRUE;
        },
        watch);
}
