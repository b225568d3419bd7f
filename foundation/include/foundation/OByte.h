#pragma once
// The binary buffer: packs values into a growing list of bytes and reads values back from a
// byte array with a cursor. The format: numbers big-endian (IEEE-754 bits for floats), a size
// prefix of one, two, four or five bytes, strings as a size prefix and their UTF-8 bytes,
// dates as a fourteen-digit string (24-hour clock), value rows as their fields one after the
// other, lists as a count and their items, boolean lists eight items to a byte (first item in
// the top bit), dictionaries as a count and each key and value, vectors and colours as their
// components. Values carry no type tags: writer and reader agree on the sequence.
//
// Writes go to the list of written bytes, reads come from the array given to the constructor
// or made by AppendEnd; only AppendEnd joins them.
//
// Reading outside the data: a read that needs a byte past the end fails with
// IndexOutOfRangeError and leaves the cursor one past the missing byte (what was read before
// stays consumed). A size prefix or count that is negative, or that announces more than the
// bytes that remain, fails with IndexOutOfRangeError before anything is allocated and leaves
// the cursor where the read began, so a few bytes can never make the reader allocate much.
//
// One thread at a time per buffer.

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Vector.h"
#include "foundation/DateTime.h"
#include "foundation/Dictionary.h"
#include "foundation/List.h"
#include "foundation/ORow.h"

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
    void Append(float v) { PutBig(std::bit_cast<std::uint32_t>(v)); }
    void Append(double v) { PutBig(std::bit_cast<std::uint64_t>(v)); }

    // Strings: the size prefix holds the number of UTF-8 bytes, then the bytes.
    void Append(std::string_view data);
    void Append(const std::string& data) { Append(std::string_view(data)); }
    void Append(const char* data) { Append(data ? std::string_view(data) : std::string_view()); }

    // Byte blocks: the size prefix holds the byte count, then the bytes.
    void Append(const ByteArray& bs) { AppendBytes(bs); }
    void AppendBytes(std::span<const std::uint8_t> bs);

    // A date as the string of its fourteen digits "yyyyMMddHHmmss" (hour on the 24-hour
    // clock); parts of a second are not kept.
    void Append(const DateTime& v);

    // Vectors and colours as their float components; a 32-bit colour as four bytes.
    void Append(Engine::Vector2 v);
    void Append(Engine::Vector3 v);
    void Append(Engine::Color v);
    void Append(Engine::Color32 v);

    // Value rows: their fields one after the other, no prefix.
    void Append(const ORow<std::int32_t, std::string>& row) { Put(row); }
    void Append(const ORow<std::int32_t, float>& row) { Put(row); }
    void Append(const ORow<float, float>& row) { Put(row); }
    void Append(const ORow<std::int32_t, std::int32_t>& row) { Put(row); }
    void Append(const ORow<float, float, float>& row) { Put(row); }
    void Append(const ORow<std::int32_t, std::int32_t, std::int32_t>& row) { Put(row); }

    // Lists: the size prefix holds the item count, then the items. A null list is an
    // ArgumentNullError, raised before anything is written.
    void Append(const List<std::int32_t>& list) { AppendList(list); }
    void Append(const List<std::uint32_t>& list) { AppendList(list); }
    void Append(const List<std::int64_t>& list) { AppendList(list); }
    void Append(const List<std::uint64_t>& list) { AppendList(list); }
    void Append(const List<float>& list) { AppendList(list); }
    void Append(const List<double>& list) { AppendList(list); }
    void Append(const List<std::string>& list) { AppendList(list); }
    void Append(const List<ORow<std::int32_t, std::int32_t>>& list) { AppendList(list); }
    void Append(const List<ORow<std::int32_t, float>>& list) { AppendList(list); }
    void Append(const List<ORow<float, float>>& list) { AppendList(list); }
    void Append(const List<ORow<std::string, std::string>>& list) { AppendList(list); }
    void Append(const List<ORow<std::int32_t, std::string>>& list) { AppendList(list); }
    void Append(const List<ORow<float, float, float>>& list) { AppendList(list); }
    void Append(const List<ORow<std::int32_t, std::int32_t, std::int32_t>>& list) { AppendList(list); }
    // Booleans eight to a byte, the first item in the top bit; the last byte is padded with
    // false bits (the caller's list is left as it is).
    void Append(const List<bool>& list);
    // A byte block.
    void Append(const List<std::uint8_t>& list);

    // Dictionaries: the size prefix holds the entry count, then each key and value in the
    // dictionary's order. A null dictionary is an ArgumentNullError.
    void Append(const Dictionary<std::string, std::uint8_t>& dict) { AppendDict(dict); }
    void Append(const Dictionary<std::int32_t, std::int32_t>& dict) { AppendDict(dict); }
    void Append(const Dictionary<std::int32_t, std::string>& dict) { AppendDict(dict); }
    void Append(const Dictionary<std::string, std::string>& dict) { AppendDict(dict); }
    void Append(const Dictionary<std::int32_t, float>& dict) { AppendDict(dict); }

    void AppendSize(std::int32_t size);

    bool PopBool() { return *Take(1) == 1; }  // only the byte 1 reads as true
    std::uint8_t PopByte() { return *Take(1); }
    std::int8_t PopSByte() { return static_cast<std::int8_t>(*Take(1)); }
    std::int16_t PopShort() { return static_cast<std::int16_t>(TakeBig<std::uint16_t>()); }
    std::uint16_t PopUShort() { return TakeBig<std::uint16_t>(); }
    std::int32_t PopInt() { return static_cast<std::int32_t>(TakeBig<std::uint32_t>()); }
    std::uint32_t PopUInt() { return TakeBig<std::uint32_t>(); }
    std::int64_t PopLong() { return static_cast<std::int64_t>(TakeBig<std::uint64_t>()); }
    std::uint64_t PopULong() { return TakeBig<std::uint64_t>(); }
    float PopFloat() { return std::bit_cast<float>(TakeBig<std::uint32_t>()); }
    double PopDouble() { return std::bit_cast<double>(TakeBig<std::uint64_t>()); }
    // Bytes that are not well-formed UTF-8 come back as U+FFFD.
    std::string PopString();
    ByteArray PopBytes();
    std::int32_t PopSize();
    // FormatError when the string is not fourteen digits of a valid date and time.
    DateTime PopDateTime();
    Engine::Vector2 PopVector2();
    Engine::Vector3 PopVector3();
    Engine::Color PopColor();
    // Four bytes, each divided by 255.
    Engine::Color PopColor32();

    ORow<std::int32_t, std::string> PopRowIS() { return Get<ORow<std::int32_t, std::string>>(); }
    ORow<std::int32_t, float> PopRowIF() { return Get<ORow<std::int32_t, float>>(); }
    ORow<float, float> PopRowFF() { return Get<ORow<float, float>>(); }
    ORow<std::int32_t, std::int32_t> PopRowII() { return Get<ORow<std::int32_t, std::int32_t>>(); }
    ORow<float, float, float> PopRowFFF() { return Get<ORow<float, float, float>>(); }
    ORow<std::int32_t, std::int32_t, std::int32_t> PopRowIII() {
        return Get<ORow<std::int32_t, std::int32_t, std::int32_t>>();
    }

    // New lists; a count of 0 gives an empty list.
    List<std::int32_t> PopListInt() { return PopList<std::int32_t>(); }
    List<std::uint32_t> PopListUInt() { return PopList<std::uint32_t>(); }
    List<std::int64_t> PopListLong() { return PopList<std::int64_t>(); }
    List<std::uint64_t> PopListULong() { return PopList<std::uint64_t>(); }
    List<float> PopListFloat() { return PopList<float>(); }
    List<double> PopListDouble() { return PopList<double>(); }
    List<std::string> PopListString() { return PopList<std::string>(); }
    List<ORow<std::int32_t, std::int32_t>> PopListII() { return PopList<ORow<std::int32_t, std::int32_t>>(); }
    List<ORow<std::int32_t, float>> PopListIF() { return PopList<ORow<std::int32_t, float>>(); }
    List<ORow<float, float>> PopListFF() { return PopList<ORow<float, float>>(); }
    List<ORow<std::string, std::string>> PopListSS() { return PopList<ORow<std::string, std::string>>(); }
    List<ORow<std::int32_t, std::string>> PopListIS() { return PopList<ORow<std::int32_t, std::string>>(); }
    List<ORow<float, float, float>> PopListFFF() { return PopList<ORow<float, float, float>>(); }
    List<ORow<std::int32_t, std::int32_t, std::int32_t>> PopListIII() {
        return PopList<ORow<std::int32_t, std::int32_t, std::int32_t>>();
    }
    List<bool> PopListBool();

    // New dictionaries, entries added in the order read; a repeated key is a
    // DuplicateKeyError.
    Dictionary<std::string, std::uint8_t> PopDictSB() { return PopDict<std::string, std::uint8_t>(); }
    Dictionary<std::string, ByteArray> PopDictSBs() { return PopDict<std::string, ByteArray>(); }
    Dictionary<std::int32_t, std::int32_t> PopDictII() { return PopDict<std::int32_t, std::int32_t>(); }
    Dictionary<std::int32_t, std::string> PopDictIS() { return PopDict<std::int32_t, std::string>(); }
    Dictionary<std::string, std::string> PopDictSS() { return PopDict<std::string, std::string>(); }
    Dictionary<std::int32_t, float> PopDictIF() { return PopDict<std::int32_t, float>(); }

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
        for (std::size_t i = 0; i < sizeof(U); ++i)
            bytes[i] = static_cast<std::uint8_t>(v >> (8 * (sizeof(U) - 1 - i)));
        _list.insert(_list.end(), bytes, bytes + sizeof(U));
    }

    // The next n bytes, moving the cursor past them; fails past the end (see above).
    const std::uint8_t* Take(std::size_t n) {
        if (_index + static_cast<std::int64_t>(n) > static_cast<std::int64_t>(_byte.size())) FailPastEnd();
        const std::uint8_t* p = _byte.data() + _index;
        _index += static_cast<std::int64_t>(n);
        return p;
    }
    [[noreturn]] void FailPastEnd();
    template <class U>
    U TakeBig() {
        const std::uint8_t* p = Take(sizeof(U));
        U v = 0;
        for (std::size_t i = 0; i < sizeof(U); ++i) v = static_cast<U>((v << 8) | p[i]);
        return v;
    }
    // One item of a row, list or dictionary, in its own encoding.
    template <class T>
    void Put(const T& v);
    template <class T>
    T Get();
    template <class T>
    void AppendList(const List<T>& list);
    template <class T>
    List<T> PopList();
    template <class K, class V>
    void AppendDict(const Dictionary<K, V>& dict);
    template <class K, class V>
    Dictionary<K, V> PopDict();
    static void RequireList(bool isNull, const char* what);
    // The eight booleans of one byte, bit 7 first, `count` of them into out.
    static void Unpack(std::uint8_t byte, std::size_t count, List<bool>& out);

    // A size prefix for `count` items of at least `itemBytes` bytes each, checked against the
    // bytes that remain; `start` is where the read began.
    // Items packed perByte to a byte take one byte for every perByte of them.
    std::size_t TakeCount(std::int64_t start, std::size_t itemBytes, const char* what, std::size_t perByte = 1);

    ByteArray _byte;
    ByteArray _list;
    std::int64_t _index = 0;
};

namespace detail {

template <class T>
struct RowFields : std::integral_constant<int, 0> {};
template <class A, class B>
struct RowFields<ORow<A, B>> : std::integral_constant<int, 2> {};
template <class A, class B, class C>
struct RowFields<ORow<A, B, C>> : std::integral_constant<int, 3> {};

// The fewest bytes one item of T takes, to check announced counts against the data.
template <class T>
constexpr std::size_t MinBytes() {
    if constexpr (RowFields<T>::value == 2) {
        return MinBytes<decltype(T::V1)>() + MinBytes<decltype(T::V2)>();
    } else if constexpr (RowFields<T>::value == 3) {
        return MinBytes<decltype(T::V1)>() + MinBytes<decltype(T::V2)>() + MinBytes<decltype(T::V3)>();
    } else if constexpr (std::is_arithmetic_v<T>) {
        return sizeof(T);
    } else {
        return 1;  // a string or byte block: at least its size prefix
    }
}

}  // namespace detail

template <class T>
void OByte::Put(const T& v) {
    if constexpr (detail::RowFields<T>::value >= 2) {
        Put(v.V1);
        Put(v.V2);
        if constexpr (detail::RowFields<T>::value == 3) Put(v.V3);
    } else {
        Append(v);
    }
}

template <class T>
T OByte::Get() {
    if constexpr (detail::RowFields<T>::value == 2) {
        auto v1 = Get<decltype(T::V1)>();
        auto v2 = Get<decltype(T::V2)>();
        return T(std::move(v1), std::move(v2));
    } else if constexpr (detail::RowFields<T>::value == 3) {
        auto v1 = Get<decltype(T::V1)>();
        auto v2 = Get<decltype(T::V2)>();
        auto v3 = Get<decltype(T::V3)>();
        return T(std::move(v1), std::move(v2), std::move(v3));
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        return PopByte();
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return PopInt();
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return PopUInt();
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return PopLong();
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return PopULong();
    } else if constexpr (std::is_same_v<T, float>) {
        return PopFloat();
    } else if constexpr (std::is_same_v<T, double>) {
        return PopDouble();
    } else if constexpr (std::is_same_v<T, std::string>) {
        return PopString();
    } else {
        static_assert(std::is_same_v<T, ByteArray>);
        return PopBytes();
    }
}

template <class T>
void OByte::AppendList(const List<T>& list) {
    RequireList(list.IsNull(), "list");
    AppendSize(list.Count());
    for (const T& item : list) Put(item);
}

template <class T>
List<T> OByte::PopList() {
    const std::size_t count = TakeCount(_index, detail::MinBytes<T>(), "list");
    List<T> list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) list.push_back(Get<T>());
    return list;
}

template <class K, class V>
void OByte::AppendDict(const Dictionary<K, V>& dict) {
    RequireList(dict.IsNull(), "dict");
    AppendSize(dict.Count());
    for (const auto& [key, value] : dict) {
        Put(key);
        Put(value);
    }
}

template <class K, class V>
Dictionary<K, V> OByte::PopDict() {
    const std::size_t count = TakeCount(_index, detail::MinBytes<K>() + detail::MinBytes<V>(), "dictionary");
    Dictionary<K, V> dict;
    for (std::size_t i = 0; i < count; ++i) {
        K key = Get<K>();
        dict.Add(key, Get<V>());
    }
    return dict;
}

}  // namespace Tarvex::Collections
