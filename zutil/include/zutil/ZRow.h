#pragma once
// A plain record of three values, for the rows that game code keeps in lists and tables.
// A value type: any thread, one thread at a time per record.

#include <utility>

namespace QX {

// A record of three values.
template <typename TK, typename TV, typename TV2>
struct ZRow {
    ZRow(TK k, TV v, TV2 v2) : K(std::move(k)), V(std::move(v)), V2(std::move(v2)) {}

    TK K;
    TV V;
    TV2 V2;
};

}  // namespace QX
