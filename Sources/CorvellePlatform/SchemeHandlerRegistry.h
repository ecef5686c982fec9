#pragma once

#include <QString>

namespace corvelle {

// The desktop's table of which program opens the addresses of a scheme.
class SchemeHandlerRegistry {
public:
    virtual ~SchemeHandlerRegistry() = default;

    // Makes `program` (an absolute path) the user's handler of corvelle: addresses, started with
    // the address as its one argument; true when it is afterwards.
    virtual bool registerHandler(const QString& program) = 0;
};

} // namespace corvelle
