/*
 * Packs values into one flat run of bytes and reads them back. Appends grow _list, AppendEnd hands
 * the result to _byte, and the Pop methods walk _byte forward with the cursor _index. No type
 * marks are written, so pops must follow the appends in the same order and with matching types.
 * Strings, byte blocks and boolean lists start with a size of variable width, which is checked
 * against the bytes left before it is used.
 */
#include "foundation/OByte.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <type_traits>

#include "foundation/Culture.h"
#include "foundation/Errors.h"
#include "foundation/TextEncoding.h"

namespace Tarvex::Collections {

void OByte::RequireList(bool isNull, const char* what) {
    if (isNull) throw ArgumentNullError(what);
}
// Bits are taken from the list as they are: the last byte's unused bits are false, and the
// caller's list is not padded.
void OByte::Append(const List<bool>& list) {
    RequireList(list.IsNull(), "list");
    // The size counts booleans, not bytes: nine of them write the size 9 and then two bytes, the
    // ninth in the top bit of the second.
    AppendSize(list.Count());
    const auto& items = list.Items();
    for (std::size_t i = 0; i < items.size(); i += 8) {
        std::uint8_t byte = 0;
        for (std::size_t bit = 0; bit < 8 && i + bit < items.size(); ++bit) {
            if (items[i + bit]) byte |= static_cast<std::uint8_t>(0x80 >> bit);
        }
        AddByte(byte);
    }
}

void OByte::Append(const List<std::uint8_t>& list) {
    RequireList(list.IsNull(), "list");
    AppendBytes(list.Items());
}

void OByte::Unpack(std::uint8_t byte, std::size_t count, List<bool>& out) {
    for (std::size_t bit = 0; bit < count; ++bit) out.push_back((byte & (0x80 >> bit)) != 0);
}

List<bool> OByte::PopListBool() {
    // The count is bounded by the bytes left, at eight booleans to a byte, so damaged data cannot
    // make reserve ask for more than the buffer could hold.
    const std::size_t count = TakeCount(_index, 1, "boolean list", 8);
    List<bool> list;
    list.reserve(count);
    while (list.size() < count) Unpack(*Take(1), std::min<std::size_t>(8, count - list.size()), list);
    return list;
}

// Neither resets _index nor empties _list: later appends add to the same run and need another call
// before the pops can see them.
OByte::ByteArray OByte::AppendEnd() {
    _byte = _list;
    return _byte;
}

// The size is in bytes, not characters, and the bytes go in unconverted; PopString decodes them as
// UTF-8.
void OByte::Append(std::string_view data) {
    AppendSize(static_cast<std::int32_t>(data.size()));
    _list.insert(_list.end(), data.begin(), data.end());
}

void OByte::AppendBytes(std::span<const std::uint8_t> bs) {
    AppendSize(static_cast<std::int32_t>(bs.size()));
    _list.insert(_list.end(), bs.begin(), bs.end());
}

// The hour is written on the 24-hour clock: a 12-hour field without a morning or afternoon
// mark would read 13:00 back as 01:00.
void OByte::Append(const DateTime& v) { Append(v.ToString("yyyyMMddHHmmss", Culture::Invariant())); }

void OByte::Append(Engine::Vector2 v) {
    Append(v.x);
    Append(v.y);
}

void OByte::Append(Engine::Vector3 v) {
    Append(v.x);
    Append(v.y);
    Append(v.z);
}

void OByte::Append(Engine::Color v) {
    Append(v.r);
    Append(v.g);
    Append(v.b);
    Append(v.a);
}

// No size goes in front of the four bytes, so PopColor32 reads them back and PopBytes cannot.
void OByte::Append(Engine::Color32 v) {
    const std::uint8_t bytes[4] = {v.r, v.g, v.b, v.a};
    _list.insert(_list.end(), bytes, bytes + 4);
}

// The leading bits of the first byte tell the width: 0 for one byte, 10 for two, 110 for four, 111
// for five. 300 is 0x012C and is written 0x81 0x2C. The four-byte form stops at 0x1FFFFFFF because
// the next bit would turn the first byte into 0xE0, the five-byte mark.
void OByte::AppendSize(std::int32_t size) {
    const auto u = static_cast<std::uint32_t>(size);  // every negative size takes the five-byte form
    if (u <= 0x7F) {
        AddByte(static_cast<std::uint8_t>(u));
    } else if (u <= 0x3FFF) {
        AddByte(static_cast<std::uint8_t>((u >> 8) | 0x80));
        AddByte(static_cast<std::uint8_t>(u));
    } else if (u <= 0x1FFFFFFF) {
        PutBig(u | 0xC0000000u);
    } else {
        AddByte(0xE0);
        PutBig(u);
    }
}

// The bytes are taken one by one: the cursor passes the first one that is missing.
void OByte::FailPastEnd() {
    const auto size = static_cast<std::int64_t>(_byte.size());
    // With 4 bytes held and the cursor at 2, the missing byte is 4 and the cursor ends at 5.
    const std::int64_t missing = std::max(_index, size);
    _index = missing + 1;
    throw IndexOutOfRangeError("the buffer has no byte at " + std::to_string(missing) + " (it holds " +
                               std::to_string(size) + ")");
}

std::size_t OByte::TakeCount(std::int64_t start, std::size_t itemBytes, const char* what, std::size_t perByte) {
    const std::int32_t count = PopSize();
    const std::int64_t remaining = static_cast<std::int64_t>(_byte.size()) - _index;
    // Rounded up to whole bytes: 9 booleans at 8 per byte need (9 + 7) / 8 = 2.
    const auto units = (static_cast<std::int64_t>(count) + static_cast<std::int64_t>(perByte) - 1) /
                       static_cast<std::int64_t>(perByte);
    // Negative counts are refused too: a writer never makes one, so the data is damaged.
    if (count < 0 || units * static_cast<std::int64_t>(itemBytes) > remaining) {
        // A refused count puts the cursor back where the item began, before its size.
        _index = start;
        throw IndexOutOfRangeError("the " + std::string(what) + " at byte " + std::to_string(start) + " announces " +
                                   std::to_string(count) + (itemBytes == 1 ? " bytes" : " items") + ", but " +
                                   std::to_string(remaining) + " bytes remain");
    }
    return static_cast<std::size_t>(count);
}

std::int32_t OByte::PopSize() {
    if (_index >= static_cast<std::int64_t>(_byte.size())) FailPastEnd();
    // The first byte is looked at but not taken, as the shorter forms keep value bits in it and
    // TakeBig must read it again. 0x81 0x2C gives 0x812C, and the mask leaves 0x012C, which is
    // 300.
    const std::uint8_t first = _byte[static_cast<std::size_t>(_index)];
    if (first < 0x80) return *Take(1);
    if (first < 0xC0) return TakeBig<std::uint16_t>() & 0x7FFF;
    if (first < 0xE0) return static_cast<std::int32_t>(TakeBig<std::uint32_t>() & 0x3FFFFFFF);
    Take(1);
    return static_cast<std::int32_t>(TakeBig<std::uint32_t>());
}

std::string OByte::PopString() {
    const std::int64_t start = _index;
    const std::size_t n = TakeCount(start, 1, "string");
    const std::uint8_t* p = Take(n);
    return IO::TextEncoding::UTF8().Decode(std::string_view(reinterpret_cast<const char*>(p), n));
}

OByte::ByteArray OByte::PopBytes() {
    const std::int64_t start = _index;
    const std::size_t n = TakeCount(start, 1, "byte block");
    const std::uint8_t* p = Take(n);
    return ByteArray(p, p + n);
}

DateTime OByte::PopDateTime() {
    const std::string text = PopString();
    const auto bad = [&] { return FormatError("the buffer's date " + text + " is not of the form yyyyMMddHHmmss"); };
    // Checked before std::stoi, which would accept a sign or leading blanks and stop quietly at a
    // letter.
    if (text.size() != 14 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw bad();
    const auto field = [&](std::size_t at, std::size_t length) { return std::stoi(text.substr(at, length)); };
    try {
        return DateTime(field(0, 4), field(4, 2), field(6, 2), field(8, 2), field(10, 2), field(12, 2));
    } catch (const ArgumentOutOfRangeError&) {
        // Fourteen digits can still name no date, such as month 13; that ends in the same
        // FormatError.
        throw bad();
    }
}

Engine::Vector2 OByte::PopVector2() {
    const float x = PopFloat();
    return {x, PopFloat()};
}

Engine::Vector3 OByte::PopVector3() {
    const float x = PopFloat();
    const float y = PopFloat();
    return {x, y, PopFloat()};
}

Engine::Color OByte::PopColor() {
    const float r = PopFloat();
    const float g = PopFloat();
    const float b = PopFloat();
    return {r, g, b, PopFloat()};
}

// Gives the float colour, not a Color32: byte 255 becomes 1.0.
Engine::Color OByte::PopColor32() {
    const std::uint8_t* p = Take(4);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

}  // namespace Tarvex::Collections
