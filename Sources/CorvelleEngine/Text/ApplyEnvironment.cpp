/*
 * Passes the text applier's requests on to the platform's accessibility, keyboard, clipboard and
 * clock services, partly through the clipboard and keyboard helpers. The clipboard calls depend on
 * each other: the snapshot has to be taken before the private write replaces the items, and the
 * change count which that write returns is what the restore later compares against.
 */
#include "CorvelleEngine/Text/ApplyEnvironment.h"

#include "CorvelleEngine/Accessibility/AXElement.h"
#include "CorvelleEngine/Accessibility/AXNames.h"
#include "CorvelleEngine/Text/PrivateClipboard.h"
#include "CorvelleEngine/Text/SyntheticKeyboard.h"

namespace corvelle {

std::shared_ptr<WritableTextField>
SystemApplyEnvironment::field(const std::optional<AccessibilityElement>& element,
                              std::int32_t processIdentifier) {
    // A given element is wrapped without asking the application; the process identifier matters
    // when there is none.
    if (element)
        return std::make_shared<AXTextField>(*element);
    const AccessibilityElement application = platform_.accessibility->application(processIdentifier);
    if (application.isNull())
        return nullptr;
    // Set before the focus query, so that this query already runs under the timeout.
    application.setMessagingTimeout(AXElement::messagingTimeout);
    const auto focused = AXElement::element(application, AXNames::focusedUIElement);
    if (!focused)
        return nullptr;
    return std::make_shared<AXTextField>(*focused);
}

std::optional<RunningApplication> SystemApplyEnvironment::runningApplication(std::int32_t processIdentifier) {
    return platform_.accessibility->runningApplication(processIdentifier);
}

QCoro::Task<bool> SystemApplyEnvironment::waitForModifierRelease() {
    return SyntheticKeyboard::waitForModifierRelease(platform_.keyboard, platform_.monotonic);
}

QList<ClipboardItem> SystemApplyEnvironment::snapshotClipboard() {
    return PrivateClipboard::snapshot(*platform_.clipboard);
}

std::int64_t SystemApplyEnvironment::writeClipboardPrivately(const QString& text) {
    PrivateClipboard::write(text, *platform_.clipboard);
    // Read after the write so that the count includes it. An earlier count would make the restore
    // take this write for someone else's and leave the saved items off.
    return platform_.clipboard->changeCount();
}

void SystemApplyEnvironment::restoreClipboard(QList<ClipboardItem> saved, Clock::Duration delay,
                                              std::int64_t ifUnchangedSince) {
    PrivateClipboard::restore(std::move(saved), delay, ifUnchangedSince, platform_.clipboard,
                              platform_.monotonic);
}

Keyboard::PostResult SystemApplyEnvironment::postCommand(Qt::Key key, std::int32_t processIdentifier) {
    return platform_.keyboard->postCommand(key, processIdentifier);
}

} // namespace corvelle
