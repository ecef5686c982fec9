#pragma once

#include <QApplication>

namespace corvelle {

// The application object. An exception that escapes a slot or an event handler would end the
// process inside Qt's event loop; here it stops at the loop: it is logged and the event counts as
// not handled, so one failed action never takes the whole application down.
class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace corvelle
