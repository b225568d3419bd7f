// The grid and table text readers on any text: reading, writing and reading again gives the
// same keys and rows. Byte 0 picks the split option; the rest is the text, with "\n" between
// rows and "," between values.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/OCell.h"
#include "foundation/OTable.h"

namespace {

using namespace Tarvex::Collections;

void Check(bool ok) {
    if (!ok) std::abort();
}

template <class F>
void Expect(F f) {
    try {
        f();
    } catch (const Tarvex::DuplicateKeyError&) {  // a header that repeats a key
    } catch (...) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const SplitOption option = data[0] & 1 ? SplitOption::KeepEmpty : SplitOption::DropEmpty;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    Expect([&] {
        const OTable<std::string, std::string> table(text, "\n", ",", option);
        const std::string written = table.TableToString(",", "\n", true);
        const OTable<std::string, std::string> back(written, "\n", ",", option);
        Check(back.Keys() == table.Keys());
        Check(back.RowCount() == table.RowCount());
        for (int row = 1; row <= table.RowCount(); ++row) Check(back.GetRow(row) == table.GetRow(row));
        Check(back.TableToString(",", "\n", true) == written);
    });

    // A grid whose first row has values holds rows of that width only, and reads back the same.
    Expect([&] {
        const OCell<std::string> grid(text, "\n", ",", option);
        if (grid.RowCount() > 0 && grid.ColumnCount() == 0) return;
        const OCell<std::string> back(grid.CellToString(",", "\n"), "\n", ",", option);
        Check(back.CellToList() == grid.CellToList());
    });
    return 0;
}
