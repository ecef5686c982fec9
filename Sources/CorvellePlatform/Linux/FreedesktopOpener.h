#pragma once

#include "CorvellePlatform/DesktopOpener.h"

namespace corvelle {

// Addresses go to the default application of their scheme as the desktop's MIME associations
// name it (GIO reads mimeapps.list and the desktop entries, as xdg-open does); a scheme without
// one is not accepted, where xdg-open would fall back to a browser. Files are shown through the
// file manager's org.freedesktop.FileManager1.ShowItems on the session bus, asked asynchronously;
// without a file manager there, the file's folder is opened instead.
class FreedesktopOpener final : public DesktopOpener {
public:
    void openURL(const QUrl& url, std::function<void(bool accepted)> done) override;
    void revealFile(const QString& path) override;
};

} // namespace corvelle
