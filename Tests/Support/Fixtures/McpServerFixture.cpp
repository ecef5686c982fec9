// A small MCP stdio server for tests: newline-delimited JSON-RPC on standard input and
// output. It appends every line it receives, byte for byte, to the file given with
// --record before answering, so a test that saw an answer knows what came before it.
//
//   McpServerFixture --record <file> [--tools a,b,c] [--page-size n] [--status n]
//
// Answers "initialize", "tools/list" (pages of --page-size names, cursor = next index),
// "tools/call" (the call's arguments as compact JSON text) and "ping"; leaves
// notifications and other methods unanswered. Test controls:
//   "fixture/write"  {"bytes": s}   writes s to standard output exactly as given
//   "fixture/exit"   {"status": n}  exits with n at once
//   "fixture/kill"   {"signal": n}  raises signal n
// At the end of its input it exits with --status (default 0).

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using nlohmann::json;

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count <= 0)
            std::_Exit(90);
        bytes.remove_prefix(static_cast<size_t>(count));
    }
}

std::vector<std::string> splitNames(const std::string& list) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= list.size() && !list.empty()) {
        size_t comma = list.find(',', start);
        names.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return names;
}

void answer(const json& id, json result) {
    json response = {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
    writeAll(STDOUT_FILENO, response.dump() + "\n");
}

} // namespace

int main(int argc, char** argv) {
    std::string recordPath;
    std::vector<std::string> tools;
    size_t pageSize = 0;
    int endStatus = 0;
    for (int index = 1; index + 1 < argc; index += 2) {
        const std::string_view flag = argv[index];
        const std::string value = argv[index + 1];
        if (flag == "--record")
            recordPath = value;
        else if (flag == "--tools")
            tools = splitNames(value);
        else if (flag == "--page-size")
            pageSize = std::stoul(value);
        else if (flag == "--status")
            endStatus = std::stoi(value);
    }
    const int record =
        recordPath.empty() ? -1 : ::open(recordPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (pageSize == 0)
        pageSize = tools.size() + 1;

    std::string pending;
    char chunk[65536];
    for (;;) {
        ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (count <= 0)
            break;
        pending.append(chunk, static_cast<size_t>(count));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end + 1);
            pending.erase(0, end + 1);
            if (record >= 0)
                writeAll(record, line);

            const json message = json::parse(line, nullptr, false);
            if (!message.is_object() || !message.contains("method") || !message["method"].is_string())
                continue;
            const std::string method = message["method"];
            const json params = message.value("params", json::object());
            if (method == "fixture/write") {
                writeAll(STDOUT_FILENO, params.value("bytes", ""));
                continue;
            }
            if (method == "fixture/exit")
                std::exit(params.value("status", 0));
            if (method == "fixture/kill") {
                std::signal(params.value("signal", SIGKILL), SIG_DFL);
                std::raise(params.value("signal", SIGKILL));
            }
            if (!message.contains("id"))
                continue;
            const json& id = message["id"];
            if (method == "initialize") {
                answer(id, {{"protocolVersion", "2024-11-05"},
                            {"capabilities", {{"tools", json::object()}}},
                            {"serverInfo", {{"name", "McpServerFixture"}, {"version", "1.0"}}}});
            } else if (method == "tools/list") {
                size_t first =
                    params.contains("cursor") ? std::stoul(params["cursor"].get<std::string>()) : 0;
                json page = json::array();
                for (size_t index = first; index < tools.size() && index < first + pageSize; ++index)
                    page.push_back({{"name", tools[index]}, {"inputSchema", {{"type", "object"}}}});
                json result = {{"tools", std::move(page)}};
                if (first + pageSize < tools.size())
                    result["nextCursor"] = std::to_string(first + pageSize);
                answer(id, std::move(result));
            } else if (method == "tools/call") {
                const std::string echoed = params.value("arguments", json::object()).dump();
                answer(id, {{"content", json::array({{{"type", "text"}, {"text", echoed}}})}});
            } else if (method == "ping") {
                answer(id, json::object());
            }
        }
    }
    if (!pending.empty() && record >= 0)
        writeAll(record, pending);
    return endStatus;
}
