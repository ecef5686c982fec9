#pragma once

#include "CorvelleAppUI/Settings/SettingsAppStatus.h"
#include "CorvelleAppUI/Settings/SettingsPermissionsState.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace corvelle {

// The live inputs of the status rule for one view: the permission manager's trust and the
// account model's need, or the override in the view's environment when there is one (the
// snapshot renderer's). It also follows the enabled setting, which the status needs. On every
// change the host is repainted and changed() is emitted, once the stores hold their new values
// (they announce a change before storing it). Make it with the host as its parent; main thread.
//
//   permissions_ = new SettingsLivePermissions(this);
//   connect(permissions_, &SettingsLivePermissions::changed, this, &MyView::relayout);
//   ... permissions_->status() ...
class SettingsLivePermissions : public QObject {
    Q_OBJECT
public:
    explicit SettingsLivePermissions(QWidget* host);

    SettingsPermissionsState state() const;
    bool hasOverride() const;
    // The status rule over state() and the given enabled setting, or the shared settings' one.
    SettingsAppStatus status(bool isEnabled) const { return SettingsAppStatus::of(state(), isEnabled); }
    SettingsAppStatus status() const;

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleChange();

    QPointer<QWidget> host_;
    bool pending_ = false;
};

} // namespace corvelle
