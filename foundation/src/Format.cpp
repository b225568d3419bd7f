#include "foundation/Format.h"

#include "foundation/Errors.h"
#include "foundation/Utf16.h"

namespace Tarvex::detail {

namespace {
constexpr int kLimit = 1'000'000;  // the largest index and width accepted

[[noreturn]] void Bad() { throw FormatError("Input string was not in a correct format."); }

int ReadNumber(std::string_view f, std::size_t& i) {
    if (i >= f.size() || f[i] < '0' || f[i] > '9') Bad();
    int v = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
        v = v * 10 + (f[i++] - '0');
        if (v >= kLimit) Bad();
    }
    return v;
}

void SkipSpaces(std::string_view f, std::size_t& i) {
    while (i < f.size() && f[i] == ' ') ++i;
}
}  // namespace

void AppendComposite(std::string& out, const Culture& culture, std::string_view f, const FormatArg* args,
                     std::size_t count) {
    std::string spec;
    std::size_t i = 0;
    while (i < f.size()) {
        const std::size_t brace = f.find_first_of("{}", i);
        if (brace == std::string_view::npos) {
            out.append(f.substr(i));
            return;
        }
        out.append(f.substr(i, brace - i));
        i = brace;
        if (f[i] == '}') {
            if (i + 1 < f.size() && f[i + 1] == '}') {
                out += '}';
                i += 2;
                continue;
            }
            Bad();
        }
        if (i + 1 < f.size() && f[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        ++i;
        const int index = ReadNumber(f, i);
        SkipSpaces(f, i);
        int width = 0;
        bool left = false;
        if (i < f.size() && f[i] == ',') {
            ++i;
            SkipSpaces(f, i);
            if (i < f.size() && f[i] == '-') left = true, ++i;
            width = ReadNumber(f, i);
            SkipSpaces(f, i);
        }
        spec.clear();
        if (i < f.size() && f[i] == ':') {
            ++i;
            for (;;) {
                if (i >= f.size()) Bad();
                const char ch = f[i];
                if (ch == '}') {
                    if (i + 1 < f.size() && f[i + 1] == '}') {
                        spec += '}';
                        i += 2;
                        continue;
                    }
                    break;
                }
                if (ch == '{') {
                    if (i + 1 < f.size() && f[i + 1] == '{') {
                        spec += '{';
                        i += 2;
                        continue;
                    }
                    Bad();
                }
                spec += ch;
                ++i;
            }
        }
        if (i >= f.size() || f[i] != '}') Bad();
        ++i;
        if (static_cast<std::size_t>(index) >= count)
            throw FormatError(
                "Index (zero based) must be greater than or equal to zero and less than the size of the argument "
                "list.");
        const std::size_t start = out.size();
        args[index].append(out, args[index].value, spec, culture);
        if (width > 0) {
            const std::int64_t length = Utf16Length(std::string_view(out).substr(start));
            if (length < width) {
                const auto pad = static_cast<std::size_t>(width - length);
                if (left)
                    out.append(pad, ' ');
                else
                    out.insert(start, pad, ' ');
            }
        }
    }
}

}  // namespace Tarvex::detail
