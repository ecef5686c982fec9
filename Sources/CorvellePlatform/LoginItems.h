#pragma once

#include <QString>
#include <stdexcept>

namespace corvelle {

// A refused change of the login items, with a sentence for the user.
class LoginItemError : public std::runtime_error {
public:
    explicit LoginItemError(const QString& description)
        : std::runtime_error(description.toStdString()), description_(description) {}
    const QString& description() const { return description_; }

private:
    QString description_;
};

// The desktop's list of programs started when the user logs in, as far as Corvelle itself is
// concerned. Main thread only.
class LoginItems {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    virtual ~LoginItems() = default;

    // Whether this Corvelle can be started at login: it runs from its installed place.
    virtual bool isAvailable() = 0;
    virtual Status status() = 0;
    // Both throw LoginItemError.
    virtual void registerApp() = 0;
    virtual void unregisterApp() = 0;
    // Opens the desktop's settings of the programs started at login; false when it has none
    // known.
    virtual bool openSettings() = 0;
    // At each start: a registration that names the program by its place follows it there.
    // Nothing to do where the desktop keeps track of the program itself. Never throws.
    virtual void refresh() {}
};

} // namespace corvelle
