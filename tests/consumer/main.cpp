// Uses the installed libraries the way game code does: reads a version-list row through the
// content update's reader, and builds, writes and reads back an SVGA movie message.
#include <cstdio>
#include <string>

#include "resources/NUpdateDataItem.h"
#include "svga/Messages.h"
#include "svga/MovieReader.h"

int main() {
    const auto rows = QX::NUpdateDataItem::Read("base|ab/ui/a.ab|0123456789abcdef0123456789abcdef|42\r\n", "1.0.1");
    if (rows.size() != 1 || rows[0].URL() != "1.0.1/base/ab/ui/a.ab" || rows[0].Size != 42) {
        std::puts("consumer: the version-list row did not read back");
        return 1;
    }

    Svga::MovieEntity movie;
    movie.set_version("2.0");
    movie.mutable_params()->set_viewboxwidth(64);
    const std::string bytes = movie.SerializeAsString();
    const auto parsed = Svga::ParseMovie({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    if (parsed.version() != "2.0" || parsed.params().viewboxwidth() != 64) {
        std::puts("consumer: the movie did not read back");
        return 1;
    }
    std::puts("consumer: ok");
    return 0;
}
