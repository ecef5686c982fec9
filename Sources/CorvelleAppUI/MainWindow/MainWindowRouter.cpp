/*
 * Creates the router on demand and sends each page change through publish(), so selectionChanged
 * handlers must use the section they are passed: selection() still answers the old page while they
 * run.
 */
#include "CorvelleAppUI/MainWindow/MainWindowRouter.h"

#include "CorvelleShared/Published.h"
#include "CorvelleShared/SharedInstance.h"

namespace corvelle {

MainWindowRouter& MainWindowRouter::shared() {
    return SharedInstance<MainWindowRouter>::get([] { return std::make_unique<MainWindowRouter>(); });
}

void MainWindowRouter::setSharedForTesting(std::unique_ptr<MainWindowRouter> instance) {
    SharedInstance<MainWindowRouter>::replace(std::move(instance));
}

void MainWindowRouter::setSelection(MainWindowSection section) {
    publish(this, selection_, section, &MainWindowRouter::selectionChanged);
}

} // namespace corvelle
