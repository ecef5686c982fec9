// A program whose background work never ends: a task on each pool opens the named pipe given as
// its argument, which nobody writes, and then the application quits. Prints "stuck" once both
// tasks have begun.
#include "CorvellePlatform/BackgroundWork.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <latch>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const std::string pipe = argv[1];
    std::latch begun(2);
    using corvelle::BackgroundWork::Lane;
    for (const Lane lane : {Lane::general, Lane::pictures})
        corvelle::BackgroundWork::start(
            [&begun, pipe] {
                begun.count_down();
                ::open(pipe.c_str(), O_RDONLY);
            },
            lane);
    begun.wait();
    std::puts("stuck");
    std::fflush(stdout);
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
