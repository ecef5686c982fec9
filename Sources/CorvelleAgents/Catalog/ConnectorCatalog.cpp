/*
 * Builds a constant table of messaging services, with their servers and send tools, and answers
 * lookups by id, command line, URL or tool call with the first fit in order. One make function per
 * service supplies a row, and all() keeps the rows in a function-local static that the named
 * accessors index by position. The lookups walk that table through first(), while match() walks
 * the list its caller passes; both return copies, so a result doesn't point into the table.
 * namesSendTool() reads its own list of names and never triggers the build.
 */
#include "CorvelleAgents/Catalog/ConnectorCatalog.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace corvelle::ConnectorCatalog {

namespace {

using Fields = std::vector<std::string>;

// Leaves knownFields absent, so a call with extra keys still matches once the text field and the
// identifying fields are there.
SendTool tool(std::string name, std::string textField, Fields identifying) {
    return SendTool{std::move(name), std::move(textField), std::move(identifying), std::nullopt};
}

// Closes the key set: one key outside `known` and the call doesn't match. `known` must therefore
// contain the text field and the identifying fields too, or the tool could never match.
SendTool tool(std::string name, std::string textField, Fields identifying, FieldSet known) {
    return SendTool{std::move(name), std::move(textField), std::move(identifying), std::move(known)};
}

// The patterns are searched for inside the words of a command line, so a package name also fits
// with a version or a path around it.
ConnectorServer local(std::string name, Fields patterns, std::vector<SendTool> tools) {
    return ConnectorServer{std::move(name), ConnectorServer::Local{std::move(patterns)}, std::move(tools)};
}

ConnectorServer hosted(std::string host, std::vector<SendTool> tools) {
    // Must be built before `host` is moved into the URL patterns below, as the move may leave it
    // empty.
    auto name = host + " (Claude web app connector)";
    return ConnectorServer{std::move(name), ConnectorServer::Hosted{{std::move(host)}}, std::move(tools)};
}

// Starts from a copy of the shared mail keys, adds `plus` and then takes away `minus`, so a key in
// both lists ends up absent. For "reply" that is 8 keys, plus "messageId" and "replyAll", minus
// "subject": 9 keys.
FieldSet mailFields(std::initializer_list<const char*> plus, std::initializer_list<const char*> minus = {}) {
    FieldSet fields = gmailMessageFields();
    for (const char* key : plus)
        fields.insert(key);
    for (const char* key : minus)
        fields.erase(std::string(key));
    return fields;
}

Connector makeSlack() {
    // The values are positional and follow the member order of Connector: id, name, format,
    // servers, formatted version fields.
    return Connector{
        "slack",
        "Slack",
        MessageFormat::markdown,
        {
            hosted("mcp.slack.com",
                   {
                       tool("slack_send_message", "message", {"channel_id"},
                            {"channel_id", "message", "thread_ts", "reply_broadcast", "draft_id",
                             "unfurl_app_links"}),
                       tool("slack_send_message_draft", "message", {"channel_id"},
                            {"channel_id", "message", "thread_ts"}),
                       tool("slack_schedule_message", "message", {"channel_id", "post_at"},
                            {"channel_id", "message", "post_at", "thread_ts", "reply_broadcast"}),
                   }),
            local("@modelcontextprotocol/server-slack", {"@modelcontextprotocol/server-slack", "mcp/slack"},
                  {
                      tool("slack_post_message", "text", {"channel_id"}),
                      tool("slack_reply_to_thread", "text", {"channel_id", "thread_ts"}),
                  }),
            local("korotovsky/slack-mcp-server", {"slack-mcp-server"},
                  {tool("conversations_add_message", "text", {"channel_id"})}),
        },
        {"blocks"},
    };
}

// "send_message" is also a tool name of Discord, WhatsApp and Telegram. Here it needs "to" and
// "body", keys that the tools of that name there don't ask for. "forward" spells out its own keys
// because its text stands in "forwardText" and it takes neither "body" nor "subject".
Connector makeGmail() {
    return Connector{
        "gmail",
        "Gmail",
        MessageFormat::plain,
        {
            hosted(
                "gmailmcp.googleapis.com",
                {
                    tool("send_message", "body", {"to"},
                         mailFields({"draftId", "replyThreadId", "replyToMessageId"})),
                    tool("create_draft", "body", {}, mailFields({"replyToMessageId"})),
                    tool("update_draft", "body", {"draftId"}, mailFields({"draftId"}, {"includeSignature"})),
                    tool("reply", "body", {"messageId"}, mailFields({"messageId", "replyAll"}, {"subject"})),
                    tool("forward", "forwardText", {"messageId"},
                         {"attachments", "bcc", "cc", "forwardText", "htmlBody", "includeSignature",
                          "messageId", "to"}),
                }),
            local("GongRzhe/Gmail-MCP-Server", {"@gongrzhe/server-gmail-autoauth-mcp", "gmail-mcp"},
                  {
                      tool("send_email", "body", {"to", "subject"}),
                      tool("draft_email", "body", {"to", "subject"}),
                  }),
        },
        {"htmlBody"},
    };
}

// These tools have open key sets, so only the text field and the identifying fields tell them from
// same-named tools: "send_message" needs "channelId" here, but "chat_id" for Telegram.
Connector makeDiscord() {
    return Connector{
        "discord",
        "Discord",
        MessageFormat::markdown,
        {
            local("v-3/discordmcp", {"discordmcp"}, {tool("send-message", "message", {"channel"})}),
            local("SaseQ/discord-mcp", {"discord-mcp"},
                  {
                      tool("send_message", "message", {"channelId"}),
                      tool("send_private_message", "message", {"userId"}),
                      tool("edit_message", "newMessage", {"channelId", "messageId"}),
                      tool("create_forum_post", "message", {"channelId", "title"}),
                  }),
            local("barryyip0625/mcp-discord", {"mcp-discord"},
                  {
                      tool("discord_send", "message", {"channelId"}),
                      tool("discord_reply_to_forum", "message", {"threadId"}),
                      tool("discord_create_forum_post", "content", {"forumChannelId", "title"}),
                  }),
        },
        {},
    };
}

// Both tools close their key sets: a "start_thread" call with "title" and "content" matches with
// or without "member_name", but not with a further key.
Connector makeTeams() {
    return Connector{
        "teams",
        "Teams",
        MessageFormat::markdown,
        {local("InditexTech/mcp-teams-server", {"mcp-teams-server"},
               {
                   tool("start_thread", "content", {"title"}, {"title", "content", "member_name"}),
                   tool("update_thread", "content", {"thread_id"}, {"thread_id", "content", "member_name"}),
               })},
        {},
    };
}

// The closed set equals the required keys, so a call matches only with exactly "recipient" and
// "message".
Connector makeWhatsApp() {
    return Connector{
        "whatsapp",
        "WhatsApp",
        MessageFormat::plain,
        {local("lharries/whatsapp-mcp", {"whatsapp-mcp"},
               {tool("send_message", "message", {"recipient"}, {"recipient", "message"})})},
        {},
    };
}

// The key sets are open, so "send_message" with "chat_id", "message" and some further key still
// matches.
Connector makeTelegram() {
    return Connector{
        "telegram",
        "Telegram",
        MessageFormat::markdown,
        {local("chigwell/telegram-mcp", {"telegram-mcp"},
               {
                   tool("send_message", "message", {"chat_id"}),
                   tool("send_scheduled_message", "message", {"chat_id", "schedule_date"}),
                   tool("reply_to_message", "text", {"chat_id", "message_id"}),
                   tool("save_draft", "message", {"chat_id"}),
               })},
        {},
    };
}

// Calls all(), so the first lookup builds the table. The connector found is copied into the
// result.
template <typename Predicate> std::optional<Connector> first(Predicate fits) {
    for (const auto& connector : all())
        if (fits(connector))
            return connector;
    return std::nullopt;
}

} // namespace

const FieldSet& gmailMessageFields() {
    // Runs while all() is still initialising its static, by way of makeGmail() and mailFields().
    // It must not call all() itself, since entering that initialisation again is undefined
    // behaviour.
    static const FieldSet fields{"attachments",      "bcc",     "body", "cc", "htmlBody",
                                 "includeSignature", "subject", "to"};
    return fields;
}

// Function-local statics give the once-only, thread-safe construction.
const std::vector<Connector>& all() {
    // The order is relied on twice: the accessors below use fixed indexes, and a lookup that fits
    // several connectors returns the earliest.
    static const std::vector<Connector> connectors{makeSlack(), makeGmail(),    makeDiscord(),
                                                   makeTeams(), makeWhatsApp(), makeTelegram()};
    return connectors;
}

// The index is the position in the initialiser of all(). A connector inserted anywhere but at the
// end shifts those after it, and these accessors must then change with it.
const Connector& slack() {
    return all()[0];
}
const Connector& gmail() {
    return all()[1];
}
const Connector& discord() {
    return all()[2];
}
const Connector& teams() {
    return all()[3];
}
const Connector& whatsApp() {
    return all()[4];
}
const Connector& telegram() {
    return all()[5];
}

std::optional<Connector> connectorWithID(std::string_view id) {
    return first([&](const Connector& connector) { return connector.id == id; });
}

std::optional<Connector> connector(std::string_view command, const std::vector<std::string>& arguments) {
    return first([&](const Connector& connector) { return connector.recognizes(command, arguments); });
}

std::optional<Connector> connectorWithURL(std::string_view url) {
    return first([&](const Connector& connector) { return connector.recognizes(url); });
}

// True only means the name is known; whether a call is a send call still depends on its keys,
// which match() compares. "send_message" stands here once though four connectors have it, and
// "send-message" is a different name. A tool added to the table but not here is reported as no
// send tool.
bool namesSendTool(std::string_view toolName) {
    // The names of the send tools above, each once; a test holds the two together.
    static constexpr std::string_view names[] = {
        "slack_send_message",
        "slack_send_message_draft",
        "slack_schedule_message",
        "slack_post_message",
        "slack_reply_to_thread",
        "conversations_add_message",
        "send_message",
        "create_draft",
        "update_draft",
        "reply",
        "forward",
        "send_email",
        "draft_email",
        "send-message",
        "send_private_message",
        "edit_message",
        "create_forum_post",
        "discord_send",
        "discord_reply_to_forum",
        "discord_create_forum_post",
        "start_thread",
        "update_thread",
        "send_scheduled_message",
        "reply_to_message",
        "save_draft",
    };
    return std::find(std::begin(names), std::end(names), toolName) != std::end(names);
}

std::optional<SendToolMatch> match(std::string_view toolName, const FieldSet& fields,
                                   const std::vector<Connector>& among) {
    // For "send_message" with "recipient" and "message" over the whole table, Gmail fails for want
    // of "body" and Discord for want of "channelId", so WhatsApp is returned. An empty `among`
    // gives nullopt.
    for (const auto& connector : among)
        if (auto tool = connector.sendTool(toolName, fields))
            return SendToolMatch{connector, std::move(*tool)};
    return std::nullopt;
}

} // namespace corvelle::ConnectorCatalog
