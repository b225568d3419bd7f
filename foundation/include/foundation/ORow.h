#pragma once
// Value rows: plain records of two or three values with public fields V1, V2 (and V3), read
// and written directly. The binary buffer packs and unpacks them (ORow<int, int>,
// ORow<int, std::string>, ORow<float, float, float>, ...) and game code passes them around
// as pairs and triples. Any element types serve. Rows compare equal field by field. Plain
// values: no lock, no shared state.

#include <utility>

namespace Tarvex::Collections {

namespace detail {
struct NoThirdValue {};
}  // namespace detail

template <class T1, class T2, class T3 = detail::NoThirdValue>
struct ORow {
    T1 V1{};
    T2 V2{};
    T3 V3{};

    ORow() = default;
    ORow(T1 v1, T2 v2, T3 v3) : V1(std::move(v1)), V2(std::move(v2)), V3(std::move(v3)) {}

    friend bool operator==(const ORow&, const ORow&) = default;
};

template <class T1, class T2>
struct ORow<T1, T2, detail::NoThirdValue> {
    T1 V1{};
    T2 V2{};

    ORow() = default;
    ORow(T1 v1, T2 v2) : V1(std::move(v1)), V2(std::move(v2)) {}

    friend bool operator==(const ORow&, const ORow&) = default;
};

}  // namespace Tarvex::Collections
