/*
 * Keeps settings as pairs of key and text and converts them to and from typed values. LoadByData
 * fills dictConfig by splitting text with the separators _r and _p, and Save joins the entries
 * with the same two and writes them to Path. The Set overloads format a value and pass it to Put;
 * the getters start from Find. Present but unreadable text gives zero, false or a default date
 * from the scalar getters, but a FormatError from the vector, colour and number list getters.
 */
#include "foundation/OConfig.h"

#include <algorithm>
#include <filesystem>

#include "ReplaceFile.h"
#include "foundation/NumberText.h"
#include "foundation/ODict.h"
#include "foundation/OFile.h"
#include "foundation/OTextFile.h"
#include "foundation/TextSplit.h"
#include "foundation/WhiteSpace.h"

namespace Tarvex::Collections {

namespace detail {

// min must not be positive, since a value without a minus sign is tested against max alone.
// nullopt stands for unreadable text as well as for a value out of range.
std::optional<std::int64_t> ConfigInteger(std::string_view text, std::int64_t min, std::int64_t max) {
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (ReadIntegerText(text, Culture::Invariant(), negative, magnitude) != NumberRead::Ok) return std::nullopt;
    if (negative) {
        // Gets the magnitude of min without negating min itself, which would overflow for
        // INT64_MIN. For INT32_MIN it is 2147483647 + 1 = 2147483648.
        if (magnitude > static_cast<std::uint64_t>(-(min + 1)) + 1) return std::nullopt;
        // Unsigned subtraction wraps, and the cast makes it negative: 5 becomes 2^64 - 5, then -5.
        // INT64_MIN is reached the same way, though its magnitude fits no int64.
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (magnitude > static_cast<std::uint64_t>(max)) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

std::int64_t ConfigIntegerOrFail(std::string_view text, std::int64_t min, std::int64_t max) {
    if (const auto v = ConfigInteger(text, min, max)) return *v;
    throw FormatError("OConfig: " + std::string(text) + " is no whole number in range");
}

namespace {

std::optional<double> ConfigFloating(std::string_view text, bool single) {
    double value = 0;
    if (ReadFloatingText(text, Culture::Invariant(), single, value) != NumberRead::Ok) return std::nullopt;
    return value;
}

float FloatOrFail(std::string_view text) {
    if (const auto v = ConfigFloating(text, true)) return static_cast<float>(*v);
    throw FormatError("OConfig: " + std::string(text) + " is no number");
}

std::int32_t IntOrFail(std::string_view text) {
    return static_cast<std::int32_t>(ConfigIntegerOrFail(text, INT32_MIN, INT32_MAX));
}

// Text that is no 32-bit integer throws in IntOrFail before the clamp.
std::uint8_t ClampedByte(std::string_view text) {
    // Clamped rather than cut to the low 8 bits, so 300 is full intensity and not 44.
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(IntOrFail(text), 0, 255));
}

}  // namespace
}  // namespace detail

OConfig::OConfig(const OConfig& other)
    : Path(other.Path), dictConfig(other.dictConfig.Copy()), _r(other._r), _p(other._p) {}

OConfig& OConfig::operator=(const OConfig& other) {
    // The copy is complete before it is moved in, so a throw while copying leaves this config as
    // it was.
    if (this != &other) *this = OConfig(other);
    return *this;
}

// Holds no entries yet, just the separators, which a following Load passes on to LoadByData.
OConfig OConfig::Get(const std::string& row, const std::string& pro) {
    OConfig config;
    config._r = row;
    config._p = pro;
    return config;
}

OConfig OConfig::Create(const std::string& path) {
    OConfig config;
    config.Load(path);
    return config;
}

OConfig OConfig::CreateByData(std::string_view data) {
    OConfig config;
    config.LoadByData(data);
    return config;
}

void OConfig::Load(const std::string& path) {
    Path = path;
    // A missing file is no error: the entries stay as they are, and Path is already set, so a
    // later Save can create the file.
    if (!IO::OFile::ExistsPath(path)) return;
    LoadByData(IO::OTextFile::ReadToEnd(path, IO::OTextFile::GetEncodingType(path)), _r, _p);
}

OConfig& OConfig::ReLoad() {
    Load(Path);
    return *this;
}

void OConfig::LoadByData(std::string_view data, const std::string& row, const std::string& pro) {
    _r = row;
    _p = pro;
    // Parsed into a separate dictionary first: if that throws, dictConfig keeps its old entries.
    Dictionary<std::string, std::optional<std::string>> read;
    for (auto& [key, value] : ODict::CreateDict<std::string, std::string>(data, _r, _p))
        read.Add(key, std::move(value));
    dictConfig = std::move(read);
}

void OConfig::Save(const std::string& path, bool hasSpace) {
    // ReLoad and the Save without a path use this file from here on.
    Path = path;
    Save(hasSpace);
}

// Without this overload a lone string literal would convert to bool rather than to std::string,
// and Save("a.txt") would take the path for hasSpace.
void OConfig::Save(const char* path, bool hasSpace) {
    if (!path) throw ArgumentError("OConfig.Save: the path is null");
    Save(std::string(path), hasSpace);
}

void OConfig::Save(bool hasSpace) {
    const IO::OFile file(Path);  // refuses an unbound path
    file.CreateDir();
    // The file is written as UTF-8 with its preamble, whatever encoding Load found. With _p as
    // "=", hasSpace turns k=v into k = v.
    const IO::TextEncoding encoding = IO::TextEncoding::UTF8();
    IO::detail::ReplaceFile(Path,
                            std::string(encoding.Preamble()) + encoding.Encode(TextOf(hasSpace ? " " + _p + " " : _p)));
}

std::string OConfig::TextOf(std::string_view separator) const { return ODict::DictToString(dictConfig, separator, _r); }

void OConfig::Set(const std::string& key, std::int32_t value) { Put(key, detail::ConfigText(value)); }
void OConfig::Set(const std::string& key, std::int64_t value) { Put(key, detail::ConfigText(value)); }
void OConfig::Set(const std::string& key, float value) { Put(key, detail::ConfigText(value)); }
void OConfig::Set(const std::string& key, double value) { Put(key, detail::ConfigText(value)); }
void OConfig::Set(const std::string& key, const DateTime& value) {
    // The culture must stay the one GetDateTime parses with, or day and month could change places.
    Put(key, value.ToString("G", Culture::Invariant()));
}
void OConfig::Set(const std::string& key, Engine::Vector2 value) {
    Put(key, detail::ConfigText(value.x) + "," + detail::ConfigText(value.y));
}
void OConfig::Set(const std::string& key, Engine::Vector3 value) {
    Put(key, detail::ConfigText(value.x) + "," + detail::ConfigText(value.y) + "," + detail::ConfigText(value.z));
}
// (3, -4) is stored as 3,-4, the form that Components splits again.
void OConfig::Set(const std::string& key, Engine::Vector2Int value) {
    Put(key, detail::ConfigText(value.x) + "," + detail::ConfigText(value.y));
}
void OConfig::Set(const std::string& key, Engine::Vector3Int value) {
    Put(key, detail::ConfigText(value.x) + "," + detail::ConfigText(value.y) + "," + detail::ConfigText(value.z));
}
void OConfig::Set(const std::string& key, Engine::Color value) {
    Put(key, detail::ConfigText(value.r) + "," + detail::ConfigText(value.g) + "," + detail::ConfigText(value.b) + "," +
                 detail::ConfigText(value.a));
}
void OConfig::Set(const std::string& key, Engine::Color32 value) {
    Put(key, detail::ConfigText(value.r) + "," + detail::ConfigText(value.g) + "," + detail::ConfigText(value.b) + "," +
                 detail::ConfigText(value.a));
}

void OConfig::Remove(std::span<const std::string> keys) {
    for (const std::string& key : keys) Remove(key);
}

// Keys are collected first and removed after the loop, because removing during it would change the
// dictionary under its own iterator.
void OConfig::Remove(const std::function<bool(const std::string&)>& clearFn) {
    std::vector<std::string> chosen;
    for (const auto& entry : dictConfig) {
        if (clearFn(entry.first)) chosen.push_back(entry.first);
    }
    Remove(chosen);
}

// def is for a missing key alone. A key stored without a value gives nullopt.
std::optional<std::string> OConfig::GetString(const std::string& key, std::optional<std::string> def) const {
    const auto* value = Find(key);
    return value ? *value : def;
}

namespace {
// The view points into the stored string, so it holds only while that entry stays unchanged.
std::string_view TextOrEmpty(const std::optional<std::string>& value) { return value ? std::string_view(*value) : ""; }
}  // namespace

// A present key never falls back to def: True and TRUE count as true after trimming, while
// anything else, 1 and yes included, is false.
bool OConfig::GetBool(const std::string& key, bool def) const {
    const auto* value = Find(key);
    if (!value) return def;
    const std::string_view text = Trim(TextOrEmpty(*value));
    const auto is = [&](std::string_view word) {
        // Just the stored text is lowered, so word must be in lower case. The cast is needed
        // because std::tolower is undefined for negative char values.
        return std::equal(text.begin(), text.end(), word.begin(), word.end(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    };
    return is("true");
}

// Unreadable or out-of-range text gives 0, not def: 3000000000 does not fit 32 bits and gives 0
// here, while GetLong returns it.
std::int32_t OConfig::GetInt(const std::string& key, std::int32_t def) const {
    const auto* value = Find(key);
    if (!value) return def;
    return static_cast<std::int32_t>(detail::ConfigInteger(TextOrEmpty(*value), INT32_MIN, INT32_MAX).value_or(0));
}

std::int64_t OConfig::GetLong(const std::string& key, std::int64_t def) const {
    const auto* value = Find(key);
    if (!value) return def;
    return detail::ConfigInteger(TextOrEmpty(*value), INT64_MIN, INT64_MAX).value_or(0);
}

float OConfig::GetFloat(const std::string& key, float def) const {
    const auto* value = Find(key);
    if (!value) return def;
    return static_cast<float>(detail::ConfigFloating(TextOrEmpty(*value), true).value_or(0.0));
}

double OConfig::GetDouble(const std::string& key, double def) const {
    const auto* value = Find(key);
    if (!value) return def;
    return detail::ConfigFloating(TextOrEmpty(*value), false).value_or(0.0);
}

// Text that is no date gives a default DateTime, not def.
DateTime OConfig::GetDateTime(const std::string& key, DateTime def) const {
    const auto* value = Find(key);
    if (!value) return def;
    DateTime result;
    if (!DateTime::TryParse(TextOrEmpty(*value), Culture::Invariant(), result)) return DateTime();
    return result;
}

// Empty pieces are kept so that positions hold: 1,,3 is three pieces, not the pair 1 and 3.
// Surplus pieces are returned too. The views point into value, which must outlive them.
std::vector<std::string_view> OConfig::Components(const std::optional<std::string>& value, std::size_t needed) {
    std::vector<std::string_view> pieces;
    ForEachPiece(TextOrEmpty(value), std::string_view(","), SplitOption::KeepEmpty,
                 [&](std::string_view piece) { pieces.push_back(Trim(piece)); });
    if (pieces.size() < needed)
        throw FormatError("OConfig: " + std::string(TextOrEmpty(value)) + " has fewer than " + std::to_string(needed) +
                          " components");
    return pieces;
}

// A present key with too few or unreadable components throws instead of giving def or zeros. 1,2,3
// reads as (1, 2), the third piece unused.
Engine::Vector2 OConfig::GetVector2(const std::string& key, Engine::Vector2 def) const {
    const auto* value = Find(key);
    if (!value) return def;
    const auto c = Components(*value, 2);
    return {detail::FloatOrFail(c[0]), detail::FloatOrFail(c[1])};
}

Engine::Vector3 OConfig::GetVector3(const std::string& key, Engine::Vector3 def) const {
    const auto* value = Find(key);
    if (!value) return def;
    const auto c = Components(*value, 3);
    return {detail::FloatOrFail(c[0]), detail::FloatOrFail(c[1]), detail::FloatOrFail(c[2])};
}

Engine::Vector2Int OConfig::GetVector2Int(const std::string& key, Engine::Vector2Int def) const {
    const auto* value = Find(key);
    if (!value) return def;
    const auto c = Components(*value, 2);
    return {detail::IntOrFail(c[0]), detail::IntOrFail(c[1])};
}

Engine::Vector3Int OConfig::GetVector3Int(const std::string& key, Engine::Vector3Int def) const {
    const auto* value = Find(key);
    if (!value) return def;
    const auto c = Components(*value, 3);
    return {detail::IntOrFail(c[0]), detail::IntOrFail(c[1]), detail::IntOrFail(c[2])};
}

// Alpha is required: 1,0,0 throws rather than being taken as opaque.
Engine::Color OConfig::GetColor(const std::string& key, Engine::Color def) const {
    const auto* value = Find(key);
    if (!value) return def;
    const auto c = Components(*value, 4);
    return {detail::FloatOrFail(c[0]), detail::FloatOrFail(c[1]), detail::FloatOrFail(c[2]), detail::FloatOrFail(c[3])};
}

// Whole numbers from 0 to 255 are expected, each clamped on its own: 300,-5,0,255 gives 255, 0, 0,
// 255.
Engine::Color32 OConfig::GetColor32(const std::string& key, Engine::Color32 def) const {
    const auto* value = Find(key);
    if (!value) return def;
    const auto c = Components(*value, 4);
    return {detail::ClampedByte(c[0]), detail::ClampedByte(c[1]), detail::ClampedByte(c[2]), detail::ClampedByte(c[3])};
}

// Pieces are not trimmed, and empty ones are dropped: with a comma as sp, a,,b gives a and b. A
// missing key gives an empty list.
List<std::string> OConfig::GetListString(const std::string& key, const std::string& sp) const {
    List<std::string> list;
    const auto* value = Find(key);
    if (!value) return list;
    ForEachPiece(TextOrEmpty(*value), std::string_view(sp), SplitOption::DropEmpty,
                 [&](std::string_view piece) { list.emplace_back(piece); });
    return list;
}

// One bad piece throws and no list is returned. 1,,2 gives 1 and 2, since GetListString has
// dropped the gap.
List<std::int32_t> OConfig::GetListInt(const std::string& key, const std::string& sp) const {
    List<std::int32_t> list;
    for (const std::string& piece : GetListString(key, sp)) list.push_back(detail::IntOrFail(piece));
    return list;
}

// Splits as GetListInt does, but takes the full 64-bit range: 3000000000 is read here and throws
// there.
List<std::int64_t> OConfig::GetListLong(const std::string& key, const std::string& sp) const {
    List<std::int64_t> list;
    for (const std::string& piece : GetListString(key, sp))
        list.push_back(detail::ConfigIntegerOrFail(piece, INT64_MIN, INT64_MAX));
    return list;
}

}  // namespace Tarvex::Collections
