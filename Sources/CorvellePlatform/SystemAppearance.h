#pragma once

#include <QObject>

namespace corvelle {

// The desktop's appearance settings that views follow: the dark colour scheme and the
// accessibility option to reduce motion. Main thread only.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    virtual bool prefersDark() const = 0;
    virtual bool reduceMotion() const = 0;

signals:
    void colorSchemeChanged();
    // The accessibility display options changed (reduce motion among them).
    void displayOptionsChanged();
};

} // namespace corvelle
