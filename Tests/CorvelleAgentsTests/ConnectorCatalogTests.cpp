/*
 * Checks the fixed catalog of connectors, their servers and send tools, and the lookups built on
 * it. A tool call is matched by its exact name together with the set of its input keys, a local
 * server by its command line, and a hosted server by its URL. The order of the catalog is part of
 * the contract, because lookups and the per-agent entries both follow it. The last test checks
 * AgentCatalog, which narrows the same connectors to the servers that a given agent tool can
 * reach.
 */
#include "CorvelleAgents/Catalog/AgentCatalog.h"
#include "CorvelleAgents/Catalog/ConnectorCatalog.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

namespace corvelle {
namespace {

using ConnectorCatalog::all;

TEST(ConnectorCatalog, HoldsTheSixConnectorsInLookupOrder) {
    struct Row {
        const Connector& connector;
        const char* id;
        const char* name;
        MessageFormat format;
        std::vector<std::string> formattedVersionFields;
        size_t servers;
        size_t sendTools;
    };
    // The rows stand in the order that all() must have. The last two numbers are the server count
    // and the count of send tools over all servers of the connector.
    const Row rows[] = {
        {ConnectorCatalog::slack(), "slack", "Slack", MessageFormat::markdown, {"blocks"}, 3, 6},
        {ConnectorCatalog::gmail(), "gmail", "Gmail", MessageFormat::plain, {"htmlBody"}, 2, 7},
        {ConnectorCatalog::discord(), "discord", "Discord", MessageFormat::markdown, {}, 3, 8},
        {ConnectorCatalog::teams(), "teams", "Teams", MessageFormat::markdown, {}, 1, 2},
        {ConnectorCatalog::whatsApp(), "whatsapp", "WhatsApp", MessageFormat::plain, {}, 1, 1},
        {ConnectorCatalog::telegram(), "telegram", "Telegram", MessageFormat::markdown, {}, 1, 4},
    };
    // Must stop the test on a mismatch, since the loop indexes all() by row number.
    ASSERT_EQ(all().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(all()[i], row.connector);
        EXPECT_EQ(row.connector.id, row.id);
        EXPECT_EQ(row.connector.name, row.name);
        EXPECT_EQ(row.connector.format, row.format);
        EXPECT_EQ(row.connector.formattedVersionFields, row.formattedVersionFields);
        EXPECT_EQ(row.connector.servers.size(), row.servers);
        EXPECT_EQ(row.connector.sendTools().size(), row.sendTools);
        // A set drops duplicates, so two servers sharing a name make it smaller than the expected
        // server count.
        std::set<std::string> names;
        for (const auto& server : row.connector.servers)
            names.insert(server.name);
        EXPECT_EQ(names.size(), row.servers) << "server names are identities and must differ";
    }
}

// Other tests rely on this position: they take servers[0] of Slack and Gmail as the hosted one,
// and later indexes as local ones.
TEST(ConnectorCatalog, OnlyTheFirstServerOfSlackAndGmailIsHosted) {
    for (const auto& connector : all())
        for (size_t i = 0; i < connector.servers.size(); ++i)
            EXPECT_EQ(connector.servers[i].isHosted(),
                      i == 0 && (connector.id == "slack" || connector.id == "gmail"))
                << connector.id << " server " << i;
}

// sendTools joins the tools of the servers in server order. Swapping two servers would leave the
// counts checked above unchanged but would show here.
TEST(ConnectorCatalog, SendToolsFollowServerOrder) {
    std::vector<std::string> names;
    for (const auto& tool : ConnectorCatalog::slack().sendTools())
        names.push_back(tool.name);
    EXPECT_EQ(names, (std::vector<std::string>{"slack_send_message", "slack_send_message_draft",
                                               "slack_schedule_message", "slack_post_message",
                                               "slack_reply_to_thread", "conversations_add_message"}));
}

TEST(ConnectorCatalog, HostedGmailKnownFieldsDeriveFromTheMailKeys) {
    const auto& mail = ConnectorCatalog::gmailMessageFields();
    EXPECT_EQ(mail, (FieldSet{"attachments", "bcc", "body", "cc", "htmlBody", "includeSignature", "subject",
                              "to"}));
    // Index 0 is the hosted Gmail server. Its tools are closed: each has a set of known fields,
    // and a call with a key outside that set is not matched.
    const auto& hosted = ConnectorCatalog::gmail().servers[0].sendTools;
    // value() throws if a tool has no set of known fields. For an unknown tool name the failure is
    // recorded and an empty set returned, so the test goes on to the remaining tools.
    auto known = [&](const char* name) {
        for (const auto& tool : hosted)
            if (tool.name == name)
                return tool.knownFields.value();
        ADD_FAILURE() << name;
        return FieldSet{};
    };
    // Adds the shared mail keys to the tool's own, then removes those the tool does not take. For
    // update_draft that is 8 mail keys plus draftId minus includeSignature, which leaves 8 keys.
    auto withMail = [&](FieldSet plus, std::initializer_list<const char*> minus = {}) {
        plus.insert(mail.begin(), mail.end());
        for (const char* key : minus)
            plus.erase(std::string(key));
        return plus;
    };
    EXPECT_EQ(known("send_message"), withMail({"draftId", "replyThreadId", "replyToMessageId"}));
    EXPECT_EQ(known("create_draft"), withMail({"replyToMessageId"}));
    EXPECT_EQ(known("update_draft"), withMail({"draftId"}, {"includeSignature"}));
    EXPECT_EQ(known("reply"), withMail({"messageId", "replyAll"}, {"subject"}));
    // Written out in full because forward differs most: it has neither body nor subject, and its
    // text travels in forwardText.
    EXPECT_EQ(known("forward"), (FieldSet{"attachments", "bcc", "cc", "forwardText", "htmlBody",
                                          "includeSignature", "messageId", "to"}));
}

// One call to match and the tool expected for it. Rows that expect no match leave toolText null,
// which is fine because the loop moves on before reading it.
struct MatchCase {
    const char* label;
    const char* toolName;
    FieldSet fields;
    const char* amongID;            // nullptr: the whole catalog
    const char* connectorID;        // nullptr: no match
    const char* toolText = nullptr; // text field of the matched tool, to tell same-named tools apart
};

// The name check stands before the catalog is built: a send tool it missed would never be
// polished.
TEST(ConnectorCatalog, NamesEverySendToolAndNoOtherTool) {
    for (const auto& connector : all())
        for (const auto& tool : connector.sendTools())
            EXPECT_TRUE(ConnectorCatalog::namesSendTool(tool.name)) << connector.id << " " << tool.name;
    // The comparison is exact, so case, a trailing space or a newline makes a name unknown. The
    // MCP prefix must be split off before asking, as the full mcp__slack__slack_post_message is
    // refused.
    for (const char* other : {"", "send", "Send_message", "send_message ", "send_message\n",
                              "slack_list_channels", "mcp__slack__slack_post_message", "channel_id"})
        EXPECT_FALSE(ConnectorCatalog::namesSendTool(other)) << other;
}

TEST(ConnectorCatalog, MatchesSendCallsByNameAndKeys) {
    // A tool fits when its name is equal, its text field and all its identifying fields are
    // present, and, if it is closed, no unknown key is given. Several connectors share the name
    // send_message, so the keys decide: chat_id leads to Telegram, recipient to WhatsApp,
    // channelId to Discord, and to with body to Gmail.
    const MatchCase cases[] = {
        {"hosted slack with a known optional key",
         "slack_send_message",
         {"channel_id", "message", "thread_ts"},
         nullptr,
         "slack",
         "message"},
        {"unknown key refused by a closed tool",
         "slack_send_message",
         {"channel_id", "message", "thread_ts", "blocks"},
         nullptr,
         nullptr},
        {"open tool accepts extra keys",
         "slack_post_message",
         {"channel_id", "text", "blocks"},
         nullptr,
         "slack",
         "text"},
        {"identifying fields all required",
         "slack_reply_to_thread",
         {"channel_id", "text"},
         nullptr,
         nullptr},
        {"schedule needs post_at", "slack_schedule_message", {"channel_id", "message"}, nullptr, nullptr},
        {"send_message with chat_id is telegram",
         "send_message",
         {"chat_id", "message"},
         nullptr,
         "telegram",
         "message"},
        {"send_message with recipient is whatsapp",
         "send_message",
         {"recipient", "message"},
         nullptr,
         "whatsapp",
         "message"},
        {"whatsapp known fields are exact",
         "send_message",
         {"recipient", "message", "caption"},
         nullptr,
         nullptr},
        {"send_message with channelId is discord",
         "send_message",
         {"channelId", "message"},
         nullptr,
         "discord",
         "message"},
        {"send_message with to and body is gmail",
         "send_message",
         {"to", "body", "subject"},
         nullptr,
         "gmail",
         "body"},
        {"gmail send needs to", "send_message", {"body", "subject"}, nullptr, nullptr},
        {"draft without identifying fields", "create_draft", {"body"}, nullptr, "gmail", "body"},
        {"reply refuses subject", "reply", {"messageId", "body", "subject"}, nullptr, nullptr},
        {"update_draft refuses includeSignature",
         "update_draft",
         {"draftId", "body", "includeSignature"},
         nullptr,
         nullptr},
        {"forward carries forwardText",
         "forward",
         {"messageId", "forwardText", "to"},
         nullptr,
         "gmail",
         "forwardText"},
        {"text field missing", "slack_post_message", {"channel_id"}, nullptr, nullptr},
        {"tool name compared exactly", "Slack_Post_Message", {"channel_id", "text"}, nullptr, nullptr},
        {"hyphenated discord tool", "send-message", {"channel", "message"}, nullptr, "discord", "message"},
        {"edit uses newMessage",
         "edit_message",
         {"channelId", "messageId", "newMessage"},
         nullptr,
         "discord",
         "newMessage"},
        {"teams closed set",
         "start_thread",
         {"title", "content", "member_name"},
         nullptr,
         "teams",
         "content"},
        {"teams refuses an extra key", "start_thread", {"title", "content", "mentions"}, nullptr, nullptr},
        {"telegram reply uses text",
         "reply_to_message",
         {"chat_id", "message_id", "text"},
         nullptr,
         "telegram",
         "text"},
        {"single connector: only that one is tried",
         "send_message",
         {"chat_id", "message"},
         "whatsapp",
         nullptr},
        {"single connector that fits",
         "send_message",
         {"recipient", "message"},
         "whatsapp",
         "whatsapp",
         "message"},
        {"empty among", "send_message", {"chat_id", "message"}, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Connector> among = all();
        // A given id narrows the search to that connector. The empty id finds none, so the list
        // stays empty and nothing can match, which differs from null, where the whole catalog is
        // searched.
        if (c.amongID) {
            among.clear();
            if (auto one = ConnectorCatalog::connectorWithID(c.amongID))
                among.push_back(*one);
        }
        auto match = ConnectorCatalog::match(c.toolName, c.fields, among);
        if (!c.connectorID) {
            EXPECT_EQ(match, std::nullopt);
            continue;
        }
        ASSERT_TRUE(match);
        EXPECT_EQ(match->connector.id, c.connectorID);
        EXPECT_EQ(match->tool.name, c.toolName);
        EXPECT_EQ(match->tool.textField, c.toolText);
        // Asking the connector directly must give the same tool as the catalog search, also where
        // one connector has several tools of the same name with different text fields.
        EXPECT_EQ(match->connector.sendTool(c.toolName, c.fields), match->tool);
    }
}

TEST(ConnectorCatalog, RecognisesLocalServersByOneWordOfTheCommandLine) {
    struct Case {
        const char* command;
        std::vector<std::string> arguments;
        const char* connectorID;
    };
    // A pattern must lie within one word, either the command itself or a single argument, and case
    // counts. It may be part of a longer path, as in the whatsapp-mcp row. In the row with
    // gmail-mcp before slack-mcp-server the answer is Slack, because the order of the catalog
    // outranks the order of the words.
    const Case cases[] = {
        {"npx", {"-y", "@modelcontextprotocol/server-slack"}, "slack"},
        {"docker", {"run", "-i", "--rm", "mcp/slack"}, "slack"},
        {"/opt/bin/slack-mcp-server", {}, "slack"},
        {"npx", {"SLACK-MCP-SERVER"}, nullptr},
        {"node", {"/home/ann/src/whatsapp-mcp/server/main.py"}, "whatsapp"},
        {"uv", {"--directory", "/srv/whatsapp", "run", "mcp"}, nullptr}, // pattern split over words
        {"run", {"gmail-mcp", "slack-mcp-server"}, "slack"},
        {"npx", {"@gongrzhe/server-gmail-autoauth-mcp"}, "gmail"},
        {"npx", {"mcp-discord"}, "discord"},
        {"python", {"-m", "mcp-teams-server"}, "teams"},
        {"uvx", {"telegram-mcp"}, "telegram"},
        {"npx", {"https://mcp.slack.com/mcp"}, nullptr}, // hosted patterns never match a command
        {"", {}, nullptr},
    };
    for (const auto& c : cases) {
        auto connector = ConnectorCatalog::connector(c.command, c.arguments);
        // The pointer-like check comes first so that a missing connector fails the expectation and
        // is never dereferenced.
        if (c.connectorID)
            EXPECT_TRUE(connector && connector->id == c.connectorID) << c.command;
        else
            EXPECT_EQ(connector, std::nullopt) << c.command;
    }
}

TEST(ConnectorCatalog, RecognisesHostedServersByUrlAndConnectorsById) {
    struct Case {
        const char* url;
        const char* connectorID;
    };
    // URLs are compared with case as well, so an upper-case host is not recognized although DNS
    // would treat it as the same name.
    const Case urls[] = {
        {"https://mcp.slack.com/mcp", "slack"},
        {"https://gmailmcp.googleapis.com/mcp/v1", "gmail"},
        {"https://MCP.SLACK.COM/mcp", nullptr},
        {"https://example.com/@modelcontextprotocol/server-slack",
         nullptr}, // local patterns never match a URL
        {"", nullptr},
    };
    for (const auto& c : urls) {
        auto connector = ConnectorCatalog::connectorWithURL(c.url);
        if (c.connectorID)
            EXPECT_TRUE(connector && connector->id == c.connectorID) << c.url;
        else
            EXPECT_EQ(connector, std::nullopt) << c.url;
    }

    EXPECT_EQ(ConnectorCatalog::connectorWithID("whatsapp"), ConnectorCatalog::whatsApp());
    // Only the exact id is accepted; the display names Slack and WhatsApp are not ids.
    for (const char* id : {"Slack", "WhatsApp", "", "slack "})
        EXPECT_EQ(ConnectorCatalog::connectorWithID(id), std::nullopt) << id;
}

// Unknown values are handled in two ways: messageFormatFromRawValue returns nullopt and leaves the
// decision to the caller, while the JSON conversion has to produce a value and therefore throws.
TEST(ConnectorCatalog, MessageFormatTravelsAsItsRawValue) {
    EXPECT_EQ(nlohmann::json(MessageFormat::markdown).dump(), R"("markdown")");
    EXPECT_EQ(nlohmann::json("plain").get<MessageFormat>(), MessageFormat::plain);
    EXPECT_EQ(messageFormatFromRawValue("Markdown"), std::nullopt);
    EXPECT_THROW(nlohmann::json("html").get<MessageFormat>(), std::invalid_argument);
}

TEST(AgentCatalog, HostedServersAreReachedFromClaudeCodeAlone) {
    const auto& hostedSlack = ConnectorCatalog::slack().servers[0];
    const auto& localSlack = ConnectorCatalog::slack().servers[1];
    for (AgentTool tool : allAgentTools) {
        EXPECT_TRUE(AgentCatalog::reaches(tool, localSlack)) << rawValue(tool);
        EXPECT_EQ(AgentCatalog::reaches(tool, hostedSlack), tool == AgentTool::claudeCode) << rawValue(tool);
    }

    // Counts are listed in catalog order. Without hosted servers Slack falls from 3 to 2 and Gmail
    // from 2 to 1; the other connectors have no hosted server and keep their counts.
    struct Case {
        AgentTool tool;
        std::vector<size_t> serverCounts;
    };
    const Case cases[] = {
        {AgentTool::claudeCode, {3, 2, 3, 1, 1, 1}},
        {AgentTool::cursor, {2, 1, 3, 1, 1, 1}},
        {AgentTool::claudeDesktop, {2, 1, 3, 1, 1, 1}},
        {AgentTool::vsCode, {2, 1, 3, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        auto entries = AgentCatalog::entries(c.tool);
        // Guards the indexing below, where entries, serverCounts and all() are walked side by
        // side.
        ASSERT_EQ(entries.size(), c.serverCounts.size()) << rawValue(c.tool);
        for (size_t i = 0; i < entries.size(); ++i) {
            // No connector is dropped for any tool, since each still has at least one local
            // server, so positions agree with the catalog.
            EXPECT_EQ(entries[i].connector, all()[i]);
            EXPECT_EQ(entries[i].servers.size(), c.serverCounts[i]) << rawValue(c.tool) << " " << all()[i].id;
            for (const auto& server : entries[i].servers)
                EXPECT_TRUE(AgentCatalog::reaches(c.tool, server));
        }
    }
    // The servers that remain keep their order: taking out index 0 leaves indexes 1 and 2.
    EXPECT_EQ(AgentCatalog::entries(AgentTool::cursor)[0].servers,
              (std::vector<ConnectorServer>{localSlack, ConnectorCatalog::slack().servers[2]}));
}

} // namespace
} // namespace corvelle
