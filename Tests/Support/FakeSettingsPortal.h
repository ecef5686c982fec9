#pragma once

#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <string>

namespace corvelle::testing {

// The settings part of a desktop portal of the test's own on a private session bus: it owns
// org.freedesktop.portal.Desktop and serves org.freedesktop.portal.Settings with one setting,
// "org.freedesktop.appearance" "color-scheme" (0 no preference, 1 prefer dark, 2 prefer light),
// announcing each change with SettingChanged as the real portal does; any other Read fails with
// the portal's NotFound. Runs on the thread that made it, inside the test's event loop.
class FakeSettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Connects to the bus at `busAddress` and claims the name; failure() says why it could not.
    FakeSettingsPortal(const std::string& busAddress, uint colorScheme);
    ~FakeSettingsPortal() override;

    const QString& failure() const { return failure_; }
    // The desktop switches its colour scheme: the value changes and SettingChanged goes out.
    void setColorScheme(uint colorScheme);
    uint colorScheme() const { return colorScheme_; }
    // How many times the colour scheme was read.
    int colorSchemeReads() const { return colorSchemeReads_; }

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key);

signals:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    QString connectionName_;
    QString failure_;
    uint colorScheme_;
    int colorSchemeReads_ = 0;
};

} // namespace corvelle::testing
