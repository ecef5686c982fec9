#include "CorvelleShared/Account/AccountService.h"

namespace corvelle {

void AccountEventStream::yield(const AccountEvent& event) {
    if (finished_)
        return;
    emit received(event);
}

void AccountEventStream::finish() {
    if (finished_.exchange(true))
        return;
    emit ended();
}

} // namespace corvelle
