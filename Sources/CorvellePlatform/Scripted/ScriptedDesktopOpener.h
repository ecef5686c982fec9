#pragma once

#include "CorvellePlatform/DesktopOpener.h"

#include <QList>
#include <QStringList>

namespace corvelle {

// Records what it was asked to open and show; whether an application takes an address is the
// test's choice. The answer comes from the event loop, as the desktop's does.
class ScriptedDesktopOpener final : public DesktopOpener {
public:
    void openURL(const QUrl& url, std::function<void(bool accepted)> done) override;
    void revealFile(const QString& path) override { revealedFiles_.append(path); }

    // Whether an application takes the addresses (true until told otherwise).
    void setAccepts(bool accepts) { accepts_ = accepts; }
    const QList<QUrl>& openedURLs() const { return openedURLs_; }
    const QStringList& revealedFiles() const { return revealedFiles_; }

private:
    bool accepts_ = true;
    QList<QUrl> openedURLs_;
    QStringList revealedFiles_;
};

} // namespace corvelle
