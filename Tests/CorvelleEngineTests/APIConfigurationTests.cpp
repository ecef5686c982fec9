/*
 * Checks which service address and application version the client's configuration ends up with.
 * Candidate override values go into the address lookup through an environment map, and the address
 * that comes back is compared with the expected one. A message handler installed per row collects
 * what was logged, so a refused value must leave a trace and an accepted or absent one must not.
 */
#include "CorvelleEngine/API/APIConfiguration.h"
#include "Support/QtApp.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

// Captures what the service client logs.
struct LogCapture {
    // A Qt message handler is a plain function pointer, so the lambda cannot capture this object
    // and writes to a static list instead. That list outlives each capture and is emptied here, so
    // two captures must not overlap.
    LogCapture() {
        lines().clear();
        previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
                lines().append(QString::fromUtf8(context.category) + QStringLiteral(": ") + message);
            });
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }
    QtMessageHandler previous;
};

TEST(APIConfiguration, TheOverrideIsTakenOnlyWhereTokensCannotTravelInTheClear) {
    const QUrl production(QStringLiteral("https://api.corvelle.app"));
    const struct {
        const char* value;
        const char* expected;
        bool logged;
    } cases[] = {
        {nullptr, "https://api.corvelle.app", false},
        {"", "https://api.corvelle.app", false},
        {"https://staging.corvelle.app/api", "https://staging.corvelle.app/api", false},
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123", false},
        {"http://127.9.8.7:80/base", "http://127.9.8.7:80/base", false},
        {"http://localhost:9000/", "http://localhost:9000/", false},
        {"http://[::1]:9000", "http://[::1]:9000", false},
        {"http://example.com", "https://api.corvelle.app", true},
        {"http://10.0.0.2:8080", "https://api.corvelle.app", true},
        {"http://localhost.evil.example", "https://api.corvelle.app", true},
        {"HTTPS://api.example.com", "https://api.corvelle.app", true},
        {"ftp://127.0.0.1", "https://api.corvelle.app", true},
        {"https:///nohost", "https://api.corvelle.app", true},
        {"not a url", "https://api.corvelle.app", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        APIConfiguration::Environment environment{{"HOME", "/home/x"}};
        // A null value leaves the variable out, while an empty one sets it to nothing; both fall
        // back without a log line.
        if (c.value)
            environment.insert(APIConfiguration::urlOverrideVariable, QString::fromUtf8(c.value));
        LogCapture capture;
        EXPECT_EQ(APIConfiguration::baseURLFromEnvironment(environment), QUrl(c.expected));
        EXPECT_EQ(!LogCapture::lines().isEmpty(), c.logged) << LogCapture::lines().join('\n').toStdString();
        for (const QString& line : LogCapture::lines()) {
            EXPECT_TRUE(line.startsWith("corvelle.api: CORVELLE_API_URL"));
            EXPECT_FALSE(line.contains(QString::fromUtf8(c.value))) << "the value itself is not logged";
        }
    }
    EXPECT_EQ(APIConfiguration::productionURL(), production);
}

TEST(APIConfiguration, TheLiveConfigurationAnnouncesTheApplicationVersion) {
    testing::ensureGuiApp();
    QCoreApplication::setApplicationVersion("2.3.4");
    EXPECT_EQ(APIConfiguration::live({}).appVersion, "2.3.4");
    // The version is process-wide state, so it is cleared again here. An empty version has to come
    // out as no version, not as an empty string.
    QCoreApplication::setApplicationVersion({});
    EXPECT_EQ(APIConfiguration::live({}).appVersion, std::nullopt);
}

} // namespace
} // namespace corvelle
