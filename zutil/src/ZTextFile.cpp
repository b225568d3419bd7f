#include "zutil/ZTextFile.h"

#include <cstdint>

#include "zutil/ZFile.h"

namespace QX {

void ZTextFile::Write(const std::string& filePath, std::string_view msg) {
    ZFile::CreateFile(BytesView(reinterpret_cast<const std::uint8_t*>(msg.data()), msg.size()), filePath);
}

}  // namespace QX
