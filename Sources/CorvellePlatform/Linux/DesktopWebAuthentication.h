#pragma once

#include "CorvellePlatform/WebAuthentication.h"

namespace corvelle {

// Opens sign-in pages in the user's default browser. Callbacks arrive through the scheme's desktop
// entry, which starts `corvelle` with the address; that start hands it over to the running
// process (LocalSocketSingleInstance), which passes it to receive().
class DesktopWebAuthentication final : public WebAuthentication {
    Q_OBJECT
public:
    using WebAuthentication::WebAuthentication;

    bool openPage(const QUrl& url) override;
};

} // namespace corvelle
