#include "zutil/ZString.h"

#include <algorithm>

namespace QX {

bool ZString::IsNum(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

}  // namespace QX
