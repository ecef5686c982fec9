#pragma once

#include <QObject>
#include <functional>

namespace corvelle {

// Runs `refresh` once in the next event-loop turn however often it is requested in this one (also
// from within `refresh`, for the turn after). The shared stores announce a change before they
// store it, so views read them once they hold it; work made a part a turn asks again for the next.
class CoalescedRefresh : public QObject {
    Q_OBJECT
public:
    CoalescedRefresh(QObject* parent, std::function<void()> refresh);
    void request();

private:
    std::function<void()> refresh_;
    bool pending_ = false;
};

} // namespace corvelle
