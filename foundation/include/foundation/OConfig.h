#pragma once
// A configuration store: text keys and text values in memory, read from and saved to a
// configuration file of rows "key:value" separated by "\r\n" (both separators can be changed;
// on saving, the key separator may carry a space on each side). Typed values (truth values,
// whole and floating-point numbers, dates, enumerations, lists, vectors, colours) are kept as
// their text forms.
//
// Text forms. Numbers and dates are written and read in the invariant culture, whatever the
// thread's current culture, so a file written under one locale reads back under another:
// "True"/"False"; decimal integers; floats with at most 7 significant digits and doubles with
// at most 15 in the general format ("123456.8", "0.3", "1E-05"); dates "MM/dd/yyyy
// HH:mm:ss"; vectors and colours as their components joined by ","; enumerations by member
// name (EnumMembers, Convert.h). GetString hands out the stored text as it is.
//
// Reading text: rows are cut at the row separator (empty rows dropped); a row is cut at the
// key separator (empty pieces dropped) and skipped when fewer than two pieces remain; the key
// is the first piece trimmed of white space, the value the rest of the row after the
// separator that follows that piece, trimmed (so a value may hold the separator). A key that appears twice fails the read with
// DuplicateKeyError and leaves the store as it was. A missing file, or an empty path, is no
// error: the entries stay as they were. A path that names no regular file (a named pipe, a
// device) fails the read with IOError, as OTextFile's reads do.
//
// Saving writes UTF-8 with its byte-order mark to a temporary file in the same folder and
// renames it over the old one, so a crash never leaves a half-written configuration. The file
// that Path names is the one replaced: a symbolic link is written through to its file and
// stays a link, the file keeps its permission bits, and a read-only file (no write bit) or
// one the process may not write fails the save with the IOError that writing it gives and
// stays as it was. The temporary file has a short name of its own, so every valid file name
// can be saved; it is created exclusively, removed when the save fails, and one left by a
// save that was killed is removed by a later save of the same file.
//
// One thread at a time per store.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Vector.h"
#include "foundation/Convert.h"
#include "foundation/DateTime.h"
#include "foundation/Dictionary.h"
#include "foundation/Errors.h"
#include "foundation/List.h"
#include "foundation/NumberText.h"
#include "foundation/OList.h"

namespace Tarvex::Collections {

class OConfig {
public:
    OConfig() = default;
    // A copy is a store of its own: its entries, Path and separators are copied, and later
    // changes of either store leave the other as it is.
    OConfig(const OConfig& other);
    OConfig& operator=(const OConfig& other);
    OConfig(OConfig&&) noexcept = default;
    OConfig& operator=(OConfig&&) noexcept = default;

    // An empty store with these separators; nothing is read.
    static OConfig Get(const std::string& row, const std::string& pro);
    static OConfig Create(const std::string& path);
    static OConfig CreateByData(std::string_view data);

    // Binds Path; reads the file when one is there (in its detected encoding).
    void Load(const std::string& path);
    OConfig& ReLoad();
    void LoadByData(std::string_view data) { LoadByData(data, _r, _p); }
    // Takes the separators, then replaces every entry by the reading of data.
    void LoadByData(std::string_view data, const std::string& row, const std::string& pro);
    // Binds Path to `path`, then saves to it. A path of any string type takes these forms (a
    // literal or c_str() would otherwise pick Save(bool)); a null pointer is an ArgumentError.
    void Save(const std::string& path, bool hasSpace = false);
    void Save(std::string_view path, bool hasSpace = false) { Save(std::string(path), hasSpace); }
    void Save(const char* path, bool hasSpace = false);
    // Saves to Path; an unbound Path is an ArgumentError.
    void Save(bool hasSpace = false);

    // The entries as configuration text, without a byte-order mark.
    std::string Text() const { return TextOf(_p); }
    std::int32_t Count() const { return dictConfig.Count(); }
    bool Has(const std::string& key) const { return dictConfig.ContainsKey(key); }

    void Set(const std::string& key, std::string_view value) { Put(key, std::string(value)); }
    void Set(const std::string& key, const std::string& value) { Put(key, value); }
    void Set(const std::string& key, const char* value) { Put(key, std::string(value ? value : "")); }
    void Set(const std::string& key, bool value) { Put(key, value ? "True" : "False"); }
    void Set(const std::string& key, std::int32_t value);
    void Set(const std::string& key, std::int64_t value);
    void Set(const std::string& key, float value);
    void Set(const std::string& key, double value);
    void Set(const std::string& key, const DateTime& value);
    void Set(const std::string& key, Engine::Vector2 value);
    void Set(const std::string& key, Engine::Vector3 value);
    void Set(const std::string& key, Engine::Vector2Int value);
    void Set(const std::string& key, Engine::Vector3Int value);
    void Set(const std::string& key, Engine::Color value);
    void Set(const std::string& key, Engine::Color32 value);
    // A list: its items' text forms (numbers as the scalar setters write them) joined by sp.
    template <class T>
    void Set(const std::string& key, const List<T>& v, const std::string& sp);
    // An enumeration value as its member's name; a value that names no member keeps the key
    // with a null value (Has is true, GetString gives nothing, the text has nothing after the
    // separator).
    // clang-format off
    template <class T>
        requires std::is_enum_v<T>
    void Set(const std::string& key, T value);
    // clang-format on

    void Remove(const std::string& key) { dictConfig.Remove(key); }
    void Remove(std::span<const std::string> keys);
    void Remove(const List<std::string>& keys) { Remove(std::span<const std::string>(keys.Items())); }
    // Asks the predicate about every key in order, then removes the keys it chose. An error of
    // the predicate passes on and nothing is removed.
    void Remove(const std::function<bool(const std::string&)>& clearFn);
    void Clear() { dictConfig.Clear(); }

    // The stored text; nothing for a key stored with a null value; def for an absent key.
    std::optional<std::string> GetString(const std::string& key, std::optional<std::string> def = std::string()) const;
    // Scalars: def for an absent key; a value that does not convert gives false, 0, 0.0 or the
    // minimum date.
    bool GetBool(const std::string& key, bool def = true) const;
    std::int32_t GetInt(const std::string& key, std::int32_t def = 0) const;
    std::int64_t GetLong(const std::string& key, std::int64_t def = 0) const;
    float GetFloat(const std::string& key, float def = 0.0f) const;
    double GetDouble(const std::string& key, double def = 0.0) const;
    DateTime GetDateTime(const std::string& key, DateTime def = DateTime()) const;
    // Vectors and colours: the value cut at ",", pieces trimmed, later pieces ignored; too few
    // pieces, or a piece that is no number, is a FormatError. GetColor32 clamps each number
    // to 0..255.
    Engine::Vector2 GetVector2(const std::string& key, Engine::Vector2 def) const;
    Engine::Vector3 GetVector3(const std::string& key, Engine::Vector3 def) const;
    Engine::Vector2Int GetVector2Int(const std::string& key, Engine::Vector2Int def) const;
    Engine::Vector3Int GetVector3Int(const std::string& key, Engine::Vector3Int def) const;
    Engine::Color GetColor(const std::string& key, Engine::Color def) const;
    Engine::Color32 GetColor32(const std::string& key, Engine::Color32 def) const;
    // The value cut at sp, empty pieces dropped, pieces not trimmed; an absent key gives an
    // empty list. The number lists fail with FormatError on a piece that is no such number.
    List<std::string> GetListString(const std::string& key, const std::string& sp) const;
    List<std::int32_t> GetListInt(const std::string& key, const std::string& sp) const;
    List<std::int64_t> GetListLong(const std::string& key, const std::string& sp) const;
    // def for an absent key; the value is a member name in exact letter case, a decimal number,
    // or names separated by "," whose values are combined; anything else is a FormatError.
    // clang-format off
    template <class T>
        requires std::is_enum_v<T>
    T GetEnum(const std::string& key, T def) const;
    // clang-format on

    // The file that Load, ReLoad and Save use; empty until bound.
    std::string Path;

private:
    void Put(const std::string& key, std::optional<std::string> value) { dictConfig.Set(key, std::move(value)); }
    std::string TextOf(std::string_view separator) const;
    // The stored value (empty for a null value), or nullptr for an absent key.
    const std::optional<std::string>* Find(const std::string& key) const { return dictConfig.Find(key); }
    // The first `needed` pieces of the value cut at ",", trimmed; FormatError when fewer.
    static std::vector<std::string_view> Components(const std::optional<std::string>& value, std::size_t needed);

    Dictionary<std::string, std::optional<std::string>> dictConfig;
    std::string _r = "\r\n";
    std::string _p = ":";
};

namespace detail {

// The text form of a number in the store: the invariant culture, floats with at most 7
// significant digits, doubles with at most 15.
// clang-format off
template <class T>
    requires std::is_arithmetic_v<T> && (!std::is_same_v<T, bool>)
std::string ConfigText(T value) {
    // clang-format on
    std::string out;
    AppendNumberText(out, value,
                     std::is_same_v<T, float>    ? "G7"
                     : std::is_same_v<T, double> ? "G15"
                                                 : "",
                     Culture::Invariant());
    return out;
}
// An integer, white space around allowed; nothing when the text is no integer within range.
std::optional<std::int64_t> ConfigInteger(std::string_view text, std::int64_t min, std::int64_t max);
std::int64_t ConfigIntegerOrFail(std::string_view text, std::int64_t min, std::int64_t max);

}  // namespace detail

template <class T>
void OConfig::Set(const std::string& key, const List<T>& v, const std::string& sp) {
    Put(key, OList::ListToString(v, sp, [](const T& item) -> std::string {
            if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
                return ToText(item);
            } else if constexpr (std::is_arithmetic_v<T>) {
                return detail::ConfigText(item);
            } else {
                return ToText(item, Culture::Invariant());
            }
        }));
}

// clang-format off
template <class T>
    requires std::is_enum_v<T>
void OConfig::Set(const std::string& key, T value) {
    // clang-format on
    const std::string_view name = Tarvex::detail::EnumName(value);
    Put(key, name.empty() ? std::nullopt : std::optional<std::string>(std::string(name)));
}

// clang-format off
template <class T>
    requires std::is_enum_v<T>
T OConfig::GetEnum(const std::string& key, T def) const {
    // clang-format on
    const auto* value = Find(key);
    if (!value) return def;
    const std::string_view text = Trim(value->has_value() ? std::string_view(**value) : std::string_view());
    using U = std::underlying_type_t<T>;
    if (const auto number = detail::ConfigInteger(text, std::numeric_limits<U>::min(), std::numeric_limits<U>::max()))
        return static_cast<T>(*number);
    U combined = 0;
    std::size_t start = 0;
    bool any = false;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string_view name =
            Trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        bool found = false;
        if constexpr (NamedEnum<T>) {
            for (const auto& [member, memberName] : EnumMembers<T>::Members) {
                if (memberName == name) {
                    combined = static_cast<U>(combined | static_cast<U>(member));
                    found = true;
                    break;
                }
            }
        }
        if (!found) throw FormatError("OConfig: " + std::string(text) + " names no member of the enumeration");
        any = true;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (!any) throw FormatError("OConfig: " + std::string(text) + " names no member of the enumeration");
    return static_cast<T>(combined);
}

}  // namespace Tarvex::Collections
