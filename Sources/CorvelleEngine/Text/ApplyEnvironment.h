#pragma once

#include "CorvelleEngine/Text/WritableTextField.h"
#include "CorvellePlatform/Platform.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace corvelle {

// What the text applier asks of the system: the field to write to, the target application,
// the keyboard and the clipboard. Main thread only.
class ApplyEnvironment {
public:
    virtual ~ApplyEnvironment() = default;

    // The given element as a field; without one, the focused element of the process's
    // application. Nothing when there is none.
    virtual std::shared_ptr<WritableTextField> field(const std::optional<AccessibilityElement>& element,
                                                     std::int32_t processIdentifier) = 0;
    // The running application of the process; nothing when it is gone.
    virtual std::optional<RunningApplication> runningApplication(std::int32_t processIdentifier) = 0;
    // True once no modifier key is held; false when one still is after 0.6 s.
    virtual QCoro::Task<bool> waitForModifierRelease() = 0;
    // Copies of the user's clipboard items.
    virtual QList<ClipboardItem> snapshotClipboard() = 0;
    // Puts the text on the clipboard, concealed; gives the clipboard's change count right after.
    virtual std::int64_t writeClipboardPrivately(const QString& text) = 0;
    // Puts `saved` back after `delay` unless the clipboard changed since `ifUnchangedSince`.
    virtual void restoreClipboard(QList<ClipboardItem> saved, Clock::Duration delay,
                                  std::int64_t ifUnchangedSince) = 0;
    // The application shortcut with `key`, into the process only while it has the keyboard focus.
    virtual Keyboard::PostResult postCommand(Qt::Key key, std::int32_t processIdentifier) = 0;
};

// The environment over the platform's services.
class SystemApplyEnvironment : public ApplyEnvironment {
public:
    explicit SystemApplyEnvironment(Platform platform) : platform_(std::move(platform)) {}

    std::shared_ptr<WritableTextField> field(const std::optional<AccessibilityElement>& element,
                                             std::int32_t processIdentifier) override;
    std::optional<RunningApplication> runningApplication(std::int32_t processIdentifier) override;
    QCoro::Task<bool> waitForModifierRelease() override;
    QList<ClipboardItem> snapshotClipboard() override;
    std::int64_t writeClipboardPrivately(const QString& text) override;
    void restoreClipboard(QList<ClipboardItem> saved, Clock::Duration delay,
                          std::int64_t ifUnchangedSince) override;
    Keyboard::PostResult postCommand(Qt::Key key, std::int32_t processIdentifier) override;

private:
    Platform platform_;
};

} // namespace corvelle
