/*
 * Composes the sentences of the AI Agents page from the connector catalog, the tool names and the
 * errors caught while changing a configuration. The catalog texts collect names and hand them to
 * list(), which does the punctuation; the failure text passes its exception to errorDescription(),
 * which shortens paths with abbreviatingHome(). The functions keep no state of their own, so they
 * can be called in any order.
 */
#include "CorvelleAppUI/MainWindow/AgentsCopy.h"

#include "CorvelleAgents/Catalog/ConnectorCatalog.h"
#include "CorvelleAgents/Config/JSONConfigFile.h"
#include "CorvelleShared/Settings/AppInfo.h"

#include <QDir>
#include <cmath>
#include <filesystem>

namespace corvelle {

namespace {
QString name(AgentTool tool) {
    return QString::fromUtf8(displayName(tool).data(), qsizetype(displayName(tool).size()));
}

// The separators "&", "=" and "#" are not kept either, so a value can't end its own field or begin
// another, and line breaks in the body travel as %0A.
QString encodedQueryValue(const QString& value) {
    // As a URL's query component would carry it; "+" is not among the kept characters, so it
    // becomes %2B and no mail program reads it as a space.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, "!$'()*,;:@/?"));
}
} // namespace

namespace AgentsCopy {

// Rounding comes before the choice of unit: 119.4 gives "119 seconds", while 119.5 is already 120
// and gives "2 minutes". Minutes are cut, not rounded, so 179 also gives "2 minutes".
QString duration(double seconds) {
    const double rounded = std::round(seconds); // halves away from zero
    if (rounded > 119)
        return QStringLiteral("%1 minutes").arg(static_cast<long long>(rounded / 60));
    if (rounded == 1)
        return QStringLiteral("1 second");
    return QStringLiteral("%1 seconds").arg(static_cast<long long>(rounded));
}

QString list(const QStringList& items, const QString& conjunction, const QString& empty) {
    if (items.isEmpty())
        return empty;
    if (items.size() == 1)
        return items.front();
    // For A, B and C the first two are joined to "A, B" and the conjunction and C follow. With two
    // items the joined part is just A, so no comma appears.
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + ' ' + conjunction + ' ' + items.back();
}

QString connectorNames() {
    QStringList names;
    for (const Connector& connector : ConnectorCatalog::all())
        names.append(QString::fromStdString(connector.name));
    return list(names, QStringLiteral("or"), QStringLiteral("messaging"));
}

QString claudeCodeConnectors() {
    QStringList hosted;
    for (const Connector& connector : ConnectorCatalog::all()) {
        for (const ConnectorServer& server : connector.servers) {
            // One hosted server is enough to name the connector; leaving the loop here keeps a
            // connector with several hosted servers from being named twice.
            if (server.isHosted()) {
                hosted.append(QString::fromStdString(connector.name));
                break;
            }
        }
    }
    return QStringLiteral("Also covers the ") + webAppDomain + QStringLiteral(" connectors for ") +
           list(hosted, QStringLiteral("and"), QString()) + QStringLiteral(", with nothing to configure.");
}

QString claudeDesktopCoverage() {
    return QStringLiteral("Connectors added in ") + webAppDomain +
           QStringLiteral(", like Slack and Gmail, run in the cloud, so Corvelle can't reach them in Claude "
                          "Desktop's chat. Its Code tab is Claude Code, which Corvelle covers.");
}

QString restartNotice(AgentTool tool) {
    return QStringLiteral("Restart ") + name(tool) + QStringLiteral(" to apply.");
}

QString toggleFailed(AgentTool tool, std::exception_ptr error) {
    return QStringLiteral("Corvelle couldn't change ") + name(tool) + QStringLiteral("'s configuration: ") +
           errorDescription(error);
}

// The flag is the setting that was asked for, so the sentence names its opposite as the one still
// in force: asking for on yields "still off".
QString toggleDidNotApply(AgentTool tool, bool on) {
    return name(tool) + QStringLiteral("'s configuration didn't change, so polishing is still ") +
           (on ? QStringLiteral("off") : QStringLiteral("on")) + '.';
}

// Rethrows the stored exception to sort it by type. The specific handlers must stay above the
// general one: a filesystem_error is also a std::exception and would otherwise show the library's
// own line. A null pointer throws nothing and ends at the last sentence, as does a thrown object
// of an unrelated type.
QString errorDescription(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const AgentConfigError& e) {
        return QString::fromStdString(e.errorDescription());
    } catch (const std::filesystem::filesystem_error& e) {
        // The system's sentence for the error and the file it concerns, not the library's
        // "filesystem error: ..." line.
        QString message = QString::fromStdString(e.code().message());
        if (!e.path1().empty())
            message +=
                QStringLiteral(" (") + abbreviatingHome(QString::fromStdString(e.path1().string())) + ')';
        return message + '.';
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("An unknown error occurred.");
}

QString abbreviatingHome(const QString& path) {
    // A home of "/" is left alone because the replacement would hit the separators: "/etc/x" would
    // become "~etc~x".
    const QString home = QDir::homePath();
    if (home.isEmpty() || home == QStringLiteral("/"))
        return path;
    QString shortened = path;
    return shortened.replace(home, QStringLiteral("~"));
}

} // namespace AgentsCopy

namespace AgentsLogCopy {
QString clearTitle(qsizetype count) {
    if (count == 1)
        return QStringLiteral("Clear 1 message?");
    return QStringLiteral("Clear %1 messages?").arg(count);
}
} // namespace AgentsLogCopy

QString agentReviewModeDetail(AgentReviewMode mode) {
    switch (mode) {
    case AgentReviewMode::automatic:
        return QStringLiteral("The polished message is sent right away and listed in recent AI messages.");
    case AgentReviewMode::ask:
        break;
    }
    // Always 30 seconds, the agent protocol's review limit.
    return QStringLiteral("A card shows the polished message and waits for your choice. With no choice in ") +
           AgentsCopy::duration(30) + QStringLiteral(", the message is sent as written.");
}

namespace AgentsSupportRequest {
QUrl url(const QString& version) {
    const QString body = QStringLiteral("AI tool (Claude Code, Cursor, another one):\n\n"
                                        "Connector or MCP server (name, package or link):\n\n"
                                        "Corvelle ") +
                         version;
    const QString query = QStringLiteral("subject=") + encodedQueryValue(subject) + QStringLiteral("&body=") +
                          encodedQueryValue(body);
    // Both values are already percent-encoded, so the address is parsed as encoded text, and
    // strict mode accepts it as it is or not at all. Passing both arguments to one arg() call
    // fills the places in a single pass, so a "%20" in the query is not mistaken for a place
    // marker.
    return QUrl::fromEncoded(QStringLiteral("mailto:%1?%2").arg(AppInfo::supportEmail, query).toUtf8(),
                             QUrl::StrictMode);
}
} // namespace AgentsSupportRequest

} // namespace corvelle
