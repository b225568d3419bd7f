#pragma once
// The class that libBar.so registers and libExt.so derives from (a module loaded earlier).

#include <string>

namespace Bar {

struct Unit {
    virtual ~Unit() = default;
    std::string Kind() const { return "bar"; }
    int hp = 3;
};

}  // namespace Bar
