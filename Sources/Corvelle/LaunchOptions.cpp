/*
 * Turns the command line into a LaunchOptions value and holds the help text. Parsing makes
 * independent passes over the same words, so switches may come in any order and one word can count
 * in more than one pass. Unknown words are passed over without an error.
 */
#include "LaunchOptions.h"

#include "CorvellePlatform/WebAuthentication.h"

#include <QDir>

namespace corvelle {

LaunchOptions LaunchOptions::parse(const QStringList& arguments, const QString& workingFolder) {
    LaunchOptions options;
    const QStringList words = arguments.mid(1);
    if (const qsizetype at = words.indexOf(QStringLiteral("--render-snapshots")); at >= 0) {
        // value() gives an empty string past the end of the list, so the switch may be the last
        // word.
        const QString next = words.value(at + 1);
        // A following switch is not taken as the folder and still counts itself:
        // "--render-snapshots --help" sets both the default folder and help.
        const QString folder = next.isEmpty() || next.startsWith(QStringLiteral("--"))
                                   ? QStringLiteral("build/snapshots")
                                   : next;
        // An absolute folder stays as it is; "../out" against /home/ann/work becomes
        // /home/ann/out.
        options.renderSnapshots = QDir::cleanPath(QDir(workingFolder).absoluteFilePath(folder));
    }
    options.overlayDemo = words.contains(QStringLiteral("--overlay-demo"));
    options.onboarding = words.contains(QStringLiteral("--onboarding"));
    options.help = words.contains(QStringLiteral("--help"));
    for (const QString& word : words) {
        const QUrl url(word, QUrl::StrictMode);
        if (url.isValid() && url.scheme() == WebAuthentication::callbackScheme()) {
            options.callback = url;
            // Stopping here makes the first callback address win over later ones.
            break;
        }
    }
    return options;
}

QString LaunchOptions::usage() {
    return QStringLiteral(
        "Usage: corvelle [option] [corvelle://auth/callback?...]\n"
        "\n"
        "Corvelle is a writing assistant that lives in the tray. Started while it already runs, it\n"
        "hands its request to the running Corvelle and ends.\n"
        "\n"
        "Options:\n"
        "  --help                    Print this help and end.\n"
        "  --onboarding              Open the onboarding window.\n"
        "  --overlay-demo            Play the overlay's demonstration once, without the engine.\n"
        "  --render-snapshots [dir]  Draw the snapshot pictures into dir (default build/snapshots),\n"
        "                            print their paths and end. Needs no display.\n"
        "\n"
        "A corvelle://auth/callback address is the end of a sign-in in the browser; it goes to the\n"
        "sign-in waiting in the running Corvelle.\n");
}

} // namespace corvelle
