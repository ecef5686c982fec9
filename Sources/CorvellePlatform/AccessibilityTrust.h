#pragma once

#include <QObject>

namespace corvelle {

// Whether this process may use the accessibility service, as the desktop answers it. Reads never
// wait: refresh() starts one and its answer arrives later through answered(); the desktop's own
// change broadcasts bring answers too. Main thread only.
class AccessibilityTrust : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The last answer; false until the first one arrived.
    virtual bool isTrusted() const = 0;
    // Whether any answer arrived yet.
    virtual bool hasAnswered() const = 0;
    // Starts a fresh read, unless one is already under way (its answer serves both).
    virtual void refresh() = 0;
    // Asks the desktop to allow it; on Linux there is no prompt: this switches the desktop's
    // accessibility on, the switch behind its accessibility settings. The new answer follows.
    virtual void request() = 0;
    // Opens the desktop's own accessibility settings; false when this desktop has none known.
    virtual bool openSettings() = 0;

signals:
    // Every answer, changed or not, after isTrusted() holds it.
    void answered(bool trusted);
};

} // namespace corvelle
