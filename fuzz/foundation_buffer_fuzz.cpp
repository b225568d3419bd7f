// Every reader of the binary buffer on arbitrary bytes: the first byte of each step picks the
// reader, the rest of the input is the buffer. Readers may fail only with the foundation's
// errors; a crash, another exception or a large allocation (libFuzzer's malloc limit) is a
// fault. After a failure reading goes on from wherever the cursor stands.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/Errors.h"
#include "foundation/OByte.h"

using Tarvex::Collections::OByte;

namespace {

void Pop(OByte& b, std::uint8_t which) {
    switch (which % 44) {
        case 0: b.PopBool(); break;
        case 1: b.PopByte(); break;
        case 2: b.PopSByte(); break;
        case 3: b.PopShort(); break;
        case 4: b.PopUShort(); break;
        case 5: b.PopInt(); break;
        case 6: b.PopUInt(); break;
        case 7: b.PopLong(); break;
        case 8: b.PopULong(); break;
        case 9: b.PopFloat(); break;
        case 10: b.PopDouble(); break;
        case 11: b.PopString(); break;
        case 12: b.PopBytes(); break;
        case 13: b.PopSize(); break;
        case 14: b.PopDateTime(); break;
        case 15: b.PopVector2(); break;
        case 16: b.PopVector3(); break;
        case 17: b.PopColor(); break;
        case 18: b.PopColor32(); break;
        case 19: b.PopRowIS(); break;
        case 20: b.PopRowIF(); break;
        case 21: b.PopRowFF(); break;
        case 22: b.PopRowII(); break;
        case 23: b.PopRowFFF(); break;
        case 24: b.PopRowIII(); break;
        case 25: b.PopListInt(); break;
        case 26: b.PopListUInt(); break;
        case 27: b.PopListLong(); break;
        case 28: b.PopListULong(); break;
        case 29: b.PopListFloat(); break;
        case 30: b.PopListDouble(); break;
        case 31: b.PopListString(); break;
        case 32: b.PopListII(); break;
        case 33: b.PopListIF(); break;
        case 34: b.PopListFF(); break;
        case 35: b.PopListSS(); break;
        case 36: b.PopListIS(); break;
        case 37: b.PopListFFF(); break;
        case 38: b.PopListIII(); break;
        case 39: b.PopListBool(); break;
        case 40: b.PopDictSB(); break;
        case 41: b.PopDictSBs(); break;
        case 42: b.PopDictII(); break;
        default:
            b.PopDictSS();
            b.PopDictIS();
            b.PopDictIF();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte says how many of the next bytes are reader choices (up to 16).
    const std::size_t steps = std::min<std::size_t>(data[0] % 17, size - 1);
    const std::uint8_t* choices = data + 1;
    OByte b(std::vector<std::uint8_t>(data + 1 + steps, data + size));
    for (std::size_t i = 0; i < steps; ++i) {
        try {
            Pop(b, choices[i]);
        } catch (const Tarvex::Error&) {
        }
    }
    return 0;
}
