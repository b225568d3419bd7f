#pragma once
// The current language and its content folder name ("Language/<folder>/...").

#include <cstdint>
#include <string>

#include "resources/detail/ClassWide.h"

namespace VR {

enum class EmLanguage : std::int32_t {
    chs = 0,
    cht = 1,
    en = 2,
    jpn = 3,
    kr = 4,
    por = 5,
    gem = 6,
    french = 7,
    spanish = 8,
    thai = 9,
    vietnamese = 10,
    indonesian = 11,
    turkish = 12,
    arabic = 13,
    russian = 14,
};

class NLanguageE0 {
public:
    NLanguageE0() = default;

    // Set by the game; a raw number outside the enumeration may be stored too.
    static EmLanguage C;

    // The folder name of C, or the empty text when C is not one of the fifteen languages.
    static std::string Get();
};

// The class-wide fields' start values, each registering its reset (see ResetForTests.h).
inline EmLanguage NLanguageE0::C = QX::detail::ClassWide<&NLanguageE0::C>(EmLanguage::chs);

// An empty placeholder type kept for the game code.
class NBsonDoc {
public:
    NBsonDoc() = default;
};

}  // namespace VR
