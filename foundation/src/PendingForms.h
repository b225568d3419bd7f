#pragma once
// Stand-ins until the shared error types land; removed then.
#include <stdexcept>
namespace Tarvex {
struct OutOfRangeError : std::out_of_range { using std::out_of_range::out_of_range; };
struct ArgumentError : std::invalid_argument { using std::invalid_argument::invalid_argument; };
struct IOError : std::runtime_error { using std::runtime_error::runtime_error; };
}
