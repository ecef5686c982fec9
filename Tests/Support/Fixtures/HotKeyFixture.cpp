// A Qt program on the X server named by DISPLAY that holds global hot keys for a test.
// Commands on standard input, one per line:
//   register <id> <key> <modifiers>   key: a letter, Return or Escape; modifiers: none or
//                                     words joined by "+" (ctrl, alt, shift, meta)
//   unregister <id>
//   sync                              takes in every X event sent before
// Answers on standard output: "ready" once, "registered <id>", "refused <id>",
// "unregistered <id>", "synced", and "pressed <id>" for every press.
#include "CommandInput.h"
#include "CorvellePlatform/Linux/X11GlobalHotKeys.h"

#include <QGuiApplication>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

void say(const std::string& line) {
    std::cout << line << std::endl;
}

corvelle::KeyCombination parse(const QString& key, const QString& modifiers) {
    corvelle::KeyCombination combination;
    if (key == "Return")
        combination.key = Qt::Key_Return;
    else if (key == "Escape")
        combination.key = Qt::Key_Escape;
    else if (key.size() == 1 && key[0].isLetter())
        combination.key = Qt::Key(Qt::Key_A + (key[0].toUpper().unicode() - u'A'));
    for (const QString& word : modifiers.split('+')) {
        if (word == "ctrl")
            combination.modifiers |= Qt::ControlModifier;
        else if (word == "alt")
            combination.modifiers |= Qt::AltModifier;
        else if (word == "shift")
            combination.modifiers |= Qt::ShiftModifier;
        else if (word == "meta")
            combination.modifiers |= Qt::MetaModifier;
    }
    return combination;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    corvelle::X11GlobalHotKeys hotKeys;
    hotKeys.setPressHandler([](corvelle::GlobalHotKeys::Id id) { say("pressed " + std::to_string(id)); });

    CommandInput input([&](const QStringList& words) {
        if (words.size() == 4 && words[0] == "register") {
            const bool held = hotKeys.registerHotKey(words[1].toUInt(), parse(words[2], words[3]));
            say((held ? "registered " : "refused ") + words[1].toStdString());
        } else if (words.size() == 1 && words[0] == "sync") {
            QGuiApplication::sync();
            say("synced");
        } else if (words.size() == 2 && words[0] == "unregister") {
            hotKeys.unregisterHotKey(words[1].toUInt());
            say("unregistered " + words[1].toStdString());
        }
    });
    say("ready");
    return app.exec();
}
