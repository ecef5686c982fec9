#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace corvelle {

// A renderer that could not write its images; the description is shown to whoever asked.
class SnapshotError : public std::runtime_error {
public:
    explicit SnapshotError(const QString& description) : std::runtime_error(description.toStdString()) {}
};

// The three renderers of the documentation snapshots, called in this order. Each creates its
// folder, writes light and dark PNG images and returns the files written, or throws.
struct SnapshotRenderers {
    std::function<QStringList(const QString& folder, QSize size)> onboarding;
    std::function<QStringList(const QString& folder)> mainWindow;
    std::function<QStringList(const QString& folder)> overlay;

    // The application's renderers. Until they are built each one fails with SnapshotError.
    static SnapshotRenderers live();
};

} // namespace corvelle
