#pragma once

#include "CorvellePlatform/SchemeHandlerRegistry.h"

#include <QStringList>

namespace corvelle {

// Records the programs registered as the scheme's handler.
class ScriptedSchemeHandlerRegistry final : public SchemeHandlerRegistry {
public:
    bool registerHandler(const QString& program) override {
        registered.append(program);
        return true;
    }
    QStringList registered;
};

} // namespace corvelle
