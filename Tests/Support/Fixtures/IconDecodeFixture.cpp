// Decodes one icon as the program does (DesktopIcons::decode) in a process of its own. Prints the
// refusal's number and the most memory the process has held in RAM (VmHWM, in kilobytes).
#include "CorvellePlatform/Linux/DesktopIcons.h"

#include <QFile>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const auto decoded = corvelle::DesktopIcons::decode(QString::fromLocal8Bit(argv[1]));
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            std::printf("%d %s\n", int(decoded.refusal),
                        line.mid(6).trimmed().split(' ').value(0).constData());
    return 0;
}
