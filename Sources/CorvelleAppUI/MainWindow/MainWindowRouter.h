#pragma once

#include "CorvelleAppUI/MainWindow/MainWindowSection.h"

#include <QObject>
#include <memory>

namespace corvelle {

// Which page the main window shows. Written by the sidebar, the Home page's links, the panel's
// sign-in warning and the snapshot renderer; not saved, so every launch starts on Home. The
// selection is published like the shared stores' properties (Published.h): announced at every
// assignment, before it is stored. Main thread only; lives for the whole process.
class MainWindowRouter : public QObject {
    Q_OBJECT
public:
    static MainWindowRouter& shared();
    // Test only: the next shared() answers `instance`, or a fresh router when it is empty.
    static void setSharedForTesting(std::unique_ptr<MainWindowRouter> instance);

    explicit MainWindowRouter(QObject* parent = nullptr) : QObject(parent) {}

    MainWindowSection selection() const { return selection_; }
    void setSelection(MainWindowSection section);

signals:
    void willChange();
    void selectionChanged(corvelle::MainWindowSection section);

private:
    MainWindowSection selection_ = MainWindowSection::home;
};

} // namespace corvelle
