#pragma once

#include "CorvellePlatform/WebAuthentication.h"

#include <QList>

namespace corvelle {

// A browser the test plays: it records the pages it was asked to open, and the test delivers
// the callback with receive().
class ScriptedWebAuthentication final : public WebAuthentication {
    Q_OBJECT
public:
    using WebAuthentication::WebAuthentication;

    bool openPage(const QUrl& url) override;

    // Whether openPage succeeds (it does until told otherwise).
    void setOpensPages(bool opens) { opens_ = opens; }
    const QList<QUrl>& openedPages() const { return openedPages_; }

signals:
    void pageOpened(const QUrl& url);

private:
    bool opens_ = true;
    QList<QUrl> openedPages_;
};

} // namespace corvelle
