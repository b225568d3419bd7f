#pragma once
// The binary buffer: packs values into a growing list of bytes and reads values back from a
// byte array with a cursor. The format: numbers big-endian (IEEE-754 bits for floats), a size
// prefix of one, two, four or five bytes, strings as a size prefix and their UTF-8 bytes,
// dates as a fourteen-digit string, value rows as their fields one after the other, lists as
// a count and their items, boolean lists eight items to a byte (first item in the top bit),
// dictionaries as a count and each key and value, vectors and colours as their components.
// Values carry no type tags: writer and reader agree on the sequence.
//
// Writes go to the list of written bytes, reads come from the array given to the constructor
// or made by AppendEnd; only AppendEnd joins them.
//
// Reading outside data: a read that needs a byte past the end fails with OutOfRangeError and
// leaves the cursor one past the missing byte (what was read before stays consumed). A size
// prefix or count that is negative, or that announces more than the bytes that remain, fails
// with OutOfRangeError before anything is allocated and leaves the cursor where the read
// began, so a few bytes can never make the reader allocate much.
//
// One thread at a time per buffer.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Vector.h"

namespace Tarvex::Collections {

class OByte {
public:
    using ByteArray = std::vector<std::uint8_t>;

    // A buffer with nothing to read, for writing.
    OByte() = default;
    // A buffer that reads `data` from its start (the array is taken over, not copied); it can be
    // written to as well.
    explicit OByte(ByteArray data) : _byte(std::move(data)) {}

    // The data to read becomes every byte written so far, and a copy of it is returned. The
    // cursor stays; written bytes stay, so later writes continue after them.
    ByteArray AppendEnd();

    // Scalars.
    void Append(bool v) { AddByte(v ? 1 : 0); }
    void Append(std::uint8_t v) { AddByte(v); }
    void Append(std::int8_t v) { AddByte(static_cast<std::uint8_t>(v)); }
    void Append(std::int16_t v) { PutBig(static_cast<std::uint16_t>(v)); }
    void Append(std::uint16_t v) { PutBig(v); }
    void Append(std::int32_t v) { PutBig(static_cast<std::uint32_t>(v)); }
    void Append(std::uint32_t v) { PutBig(v); }
    void Append(std::int64_t v) { PutBig(static_cast<std::uint64_t>(v)); }
    void Append(std::uint64_t v) { PutBig(v); }
    void Append(float v);
    void Append(double v);

    // Strings: the size prefix holds the number of UTF-8 bytes, then the bytes.
    void Append(std::string_view data);
    void Append(const std::string& data) { Append(std::string_view(data)); }
    void Append(const char* data) { Append(data ? std::string_view(data) : std::string_view()); }

    // Byte blocks: the size prefix holds the byte count, then the bytes.
    void Append(const ByteArray& bs) { AppendBytes(bs); }
    void AppendBytes(std::span<const std::uint8_t> bs);

    // Vectors and colours as their float components; a 32-bit colour as four bytes.
    void Append(Engine::Vector2 v);
    void Append(Engine::Vector3 v);
    void Append(Engine::Color v);
    void Append(Engine::Color32 v);

    void AppendSize(std::int32_t size);

    bool PopBool();  // only the byte 1 reads as true
    std::uint8_t PopByte();
    std::int8_t PopSByte();
    std::int16_t PopShort() { return static_cast<std::int16_t>(TakeBig<std::uint16_t>()); }
    std::uint16_t PopUShort() { return TakeBig<std::uint16_t>(); }
    std::int32_t PopInt() { return static_cast<std::int32_t>(TakeBig<std::uint32_t>()); }
    std::uint32_t PopUInt() { return TakeBig<std::uint32_t>(); }
    std::int64_t PopLong() { return static_cast<std::int64_t>(TakeBig<std::uint64_t>()); }
    std::uint64_t PopULong() { return TakeBig<std::uint64_t>(); }
    float PopFloat();
    double PopDouble();
    // Bytes that are not well-formed UTF-8 come back as U+FFFD.
    std::string PopString();
    ByteArray PopBytes();
    std::int32_t PopSize();
    Engine::Vector2 PopVector2();
    Engine::Vector3 PopVector3();
    Engine::Color PopColor();
    // Four bytes, each divided by 255.
    Engine::Color PopColor32();

    // The encodings as new lists of bytes.
    static ByteArray ToByte(bool v) { return Encoded(v); }
    static ByteArray ToByte(std::int16_t v) { return Encoded(v); }
    static ByteArray ToByte(std::uint16_t v) { return Encoded(v); }
    static ByteArray ToByte(std::int32_t v) { return Encoded(v); }
    static ByteArray ToByte(std::uint32_t v) { return Encoded(v); }
    static ByteArray ToByte(std::int64_t v) { return Encoded(v); }
    static ByteArray ToByte(std::uint64_t v) { return Encoded(v); }
    static ByteArray ToByte(float v) { return Encoded(v); }
    static ByteArray ToByte(double v) { return Encoded(v); }
    static ByteArray ToByte(std::string_view data) { return Encoded(data); }
    static ByteArray ToByte(const std::string& data) { return Encoded(std::string_view(data)); }
    static ByteArray ToByte(const char* data) { return Encoded(data); }
    static ByteArray ToByte(Engine::Vector2 v) { return Encoded(v); }
    static ByteArray ToByte(Engine::Vector3 v) { return Encoded(v); }
    static ByteArray ToByte(Engine::Color v) { return Encoded(v); }
    static ByteArray SizeToByte(std::int32_t size) {
        OByte b;
        b.AppendSize(size);
        return std::move(b._list);
    }

private:
    template <class T>
    static ByteArray Encoded(const T& v) {
        OByte b;
        b.Append(v);
        return std::move(b._list);
    }

    void AddByte(std::uint8_t b) { _list.push_back(b); }
    template <class U>
    void PutBig(U v) {
        std::uint8_t bytes[sizeof(U)];
        for (std::size_t i = 0; i < sizeof(U); ++i) bytes[i] = static_cast<std::uint8_t>(v >> (8 * (sizeof(U) - 1 - i)));
        _list.insert(_list.end(), bytes, bytes + sizeof(U));
    }

    // The next n bytes, moving the cursor past them; fails past the end (see above).
    const std::uint8_t* Take(std::size_t n);
    template <class U>
    U TakeBig() {
        const std::uint8_t* p = Take(sizeof(U));
        U v = 0;
        for (std::size_t i = 0; i < sizeof(U); ++i) v = static_cast<U>((v << 8) | p[i]);
        return v;
    }
    // A size prefix for `count` items of at least `itemBytes` bytes each, checked against the
    // bytes that remain; `start` is where the read began.
    std::size_t TakeCount(std::int64_t start, std::size_t itemBytes, const char* what);

    ByteArray _byte;
    ByteArray _list;
    std::int64_t _index = 0;
};

}  // namespace Tarvex::Collections
