// Equality, hashing and text of the movie messages, over protobuf reflection.

#include "svga/Messages.h"

#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/json_util.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Svga {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;

namespace detail {

// Folds v into the running hash h. Only h is multiplied before the XOR, so the order of the
// arguments counts. Each step of the finaliser can be undone on 64 bits, so different x stay
// different until the last cast. Mix(0, 0) is 0.
std::size_t Mix(std::size_t h, std::size_t v) {
    // The 64-bit finaliser of MurmurHash3 over the pair.
    std::uint64_t x = (static_cast<std::uint64_t>(h) * 0x9E3779B97F4A7C15ull) ^ v;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    // Where size_t has 32 bits, this keeps the low half of x.
    return static_cast<std::size_t>(x);
}

// std::hash promises the same result only within one run of the program, so hashes built on this
// must not be stored or sent elsewhere.
std::size_t HashText(std::string_view s) { return std::hash<std::string_view>{}(s); }

// One value of a field (the element at `index` of a repeated one, or -1 for a singular one),
// compared and hashed by kind; floating-point numbers by their bit patterns.
struct Value {
    // Borrowed, like the descriptor: a Value must not outlive the message it looks into.
    const Message& m;
    const FieldDescriptor* f;
    int index;

    const Reflection& r() const { return *m.GetReflection(); }
    bool repeated() const { return index >= 0; }

    // Widens a number, bool or enum to 64 bits for both comparing and hashing, so the two agree on
    // what is equal. A NaN equals a NaN of the same bits, while 0.0 and -0.0 differ.
    std::uint64_t Bits() const {
        const auto& rf = r();
        switch (f->cpp_type()) {
            case FieldDescriptor::CPPTYPE_INT32:
                // Going through uint32 stops sign extension: -1 becomes 4294967295, not 64 set
                // bits.
                return static_cast<std::uint32_t>(repeated() ? rf.GetRepeatedInt32(m, f, index) : rf.GetInt32(m, f));
            case FieldDescriptor::CPPTYPE_INT64:
                return static_cast<std::uint64_t>(repeated() ? rf.GetRepeatedInt64(m, f, index) : rf.GetInt64(m, f));
            case FieldDescriptor::CPPTYPE_UINT32:
                return repeated() ? rf.GetRepeatedUInt32(m, f, index) : rf.GetUInt32(m, f);
            case FieldDescriptor::CPPTYPE_UINT64:
                return repeated() ? rf.GetRepeatedUInt64(m, f, index) : rf.GetUInt64(m, f);
            case FieldDescriptor::CPPTYPE_FLOAT:
                return std::bit_cast<std::uint32_t>(repeated() ? rf.GetRepeatedFloat(m, f, index) : rf.GetFloat(m, f));
            case FieldDescriptor::CPPTYPE_DOUBLE:
                return std::bit_cast<std::uint64_t>(repeated() ? rf.GetRepeatedDouble(m, f, index)
                                                               : rf.GetDouble(m, f));
            case FieldDescriptor::CPPTYPE_BOOL: return repeated() ? rf.GetRepeatedBool(m, f, index) : rf.GetBool(m, f);
            case FieldDescriptor::CPPTYPE_ENUM:
                // Read as a plain number, so a value that the enum does not name still compares
                // and hashes by that number.
                return static_cast<std::uint32_t>(repeated() ? rf.GetRepeatedEnumValue(m, f, index)
                                                             : rf.GetEnumValue(m, f));
            // Strings and messages have no bits here; callers must branch on IsString and
            // IsMessage first, or two different texts would both give 0.
            default: return 0;
        }
    }
    // The text or bytes, without a copy where the message can give a reference.
    const std::string& Text(std::string* scratch) const {
        // The result may refer to *scratch, so scratch must live as long as the reference is used.
        return repeated() ? r().GetRepeatedStringReference(m, f, index, scratch)
                          : r().GetStringReference(m, f, scratch);
    }
    // For an absent singular message this gives the type's default instance, so presence has to be
    // checked apart.
    const Message& Sub() const { return repeated() ? r().GetRepeatedMessage(m, f, index) : r().GetMessage(m, f); }
};

bool Same(const Value& a, const Value& b);
std::size_t HashOf(const Value& v);
// Declared ahead because a group holds a whole set: SameUnknownField and SameUnknown call each
// other, as do the two hash functions.
bool SameUnknown(const UnknownFieldSet& a, const UnknownFieldSet& b);
std::size_t HashUnknown(const UnknownFieldSet& set);

// True for bytes fields too, since protobuf gives both the same C++ type.
bool IsString(const FieldDescriptor* f) { return f->cpp_type() == FieldDescriptor::CPPTYPE_STRING; }
bool IsMessage(const FieldDescriptor* f) { return f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE; }

// The kind is taken from a alone; both values must come from the same field type.
bool Same(const Value& a, const Value& b) {
    if (IsMessage(a.f)) return Equals(a.Sub(), b.Sub());
    if (IsString(a.f)) {
        // Two scratch strings, because with one the second Text call could overwrite what the
        // first result refers to.
        std::string sa, sb;
        return a.Text(&sa) == b.Text(&sb);
    }
    return a.Bits() == b.Bits();
}

std::size_t HashOf(const Value& v) {
    if (IsMessage(v.f)) return Hash(v.Sub());
    if (IsString(v.f)) {
        std::string scratch;
        return HashText(v.Text(&scratch));
    }
    return Mix(0, static_cast<std::size_t>(v.Bits()));
}

// A map entry's key as text, so that entries can be matched by key whatever their order.
std::string KeyOf(const Message& entry) {
    const FieldDescriptor* key = entry.GetDescriptor()->map_key();
    Value v{entry, key, -1};
    std::string scratch;
    // Numbers go through Bits, so an int32 key of -1 becomes "4294967295" and a true bool key "1".
    // Keys of one map share a type, so different keys never give the same text.
    return IsString(key) ? v.Text(&scratch) : std::to_string(v.Bits());
}

bool SameMap(const Message& a, const Message& b, const FieldDescriptor* f) {
    const Reflection& ra = *a.GetReflection();
    const Reflection& rb = *b.GetReflection();
    int n = ra.FieldSize(a, f);
    if (n != rb.FieldSize(b, f)) return false;
    // Holds pointers into b, which must stay unchanged until the lookups below are done.
    std::unordered_map<std::string, const Message*> byKey;
    byKey.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const Message& entry = rb.GetRepeatedMessage(b, f, i);
        byKey[KeyOf(entry)] = &entry;
    }
    // A key that occurs twice in b leaves fewer entries here than n, and the maps then count as
    // different.
    if (byKey.size() != static_cast<std::size_t>(n)) return false;
    const FieldDescriptor* value = f->message_type()->map_value();
    for (int i = 0; i < n; ++i) {
        const Message& entry = ra.GetRepeatedMessage(a, f, i);
        auto it = byKey.find(KeyOf(entry));
        if (it == byKey.end() || !Same(Value{entry, value, -1}, Value{*it->second, value, -1})) return false;
    }
    return true;
}

// The map's hash does not depend on the order of its entries.
std::size_t HashMap(const Message& m, const FieldDescriptor* f) {
    const Reflection& r = *m.GetReflection();
    const FieldDescriptor* key = f->message_type()->map_key();
    const FieldDescriptor* value = f->message_type()->map_value();
    std::size_t h = 0;
    for (int i = 0, n = r.FieldSize(m, f); i < n; ++i) {
        const Message& entry = r.GetRepeatedMessage(m, f, i);
        // XOR makes the order of entries irrelevant, while the factor 31 keeps key and value
        // apart: hashes 2 and 3 give 65, swapped they give 95.
        h ^= HashOf(Value{entry, key, -1}) * 31 + HashOf(Value{entry, value, -1});
    }
    return h;
}

// A singular field at its default: zero (by bits), the empty string, or an absent message.
bool AtDefault(const Message& m, const FieldDescriptor* f) {
    // A message that is present but empty is not at its default, in line with Equals, which
    // compares presence.
    if (IsMessage(f)) return !m.GetReflection()->HasField(m, f);
    Value v{m, f, -1};
    std::string scratch;
    if (IsString(f)) return v.Text(&scratch).empty();
    // -0.0 has its sign bit set and so is not at its default, just as Equals tells it from 0.0.
    return v.Bits() == 0;
}

// Unknown fields grouped by number and wire type, each group in the order read: fields of
// different numbers may come in any order and still be equal.
std::vector<const UnknownField*> Grouped(const UnknownFieldSet& set) {
    std::vector<const UnknownField*> fields;
    fields.reserve(static_cast<std::size_t>(set.field_count()));
    for (int i = 0; i < set.field_count(); ++i) fields.push_back(&set.field(i));
    // The sort must be stable to keep the read order within a group: fields 5=1, 3=7, 5=2 become
    // 3=7, 5=1, 5=2, which differs from a set that read 5=2 before 5=1.
    std::stable_sort(fields.begin(), fields.end(), [](const UnknownField* x, const UnknownField* y) {
        return x->number() != y->number() ? x->number() < y->number() : x->type() < y->type();
    });
    return fields;
}

bool SameUnknownField(const UnknownField& a, const UnknownField& b) {
    if (a.number() != b.number() || a.type() != b.type()) return false;
    switch (a.type()) {
        case UnknownField::TYPE_VARINT: return a.varint() == b.varint();
        case UnknownField::TYPE_FIXED32: return a.fixed32() == b.fixed32();
        case UnknownField::TYPE_FIXED64: return a.fixed64() == b.fixed64();
        case UnknownField::TYPE_LENGTH_DELIMITED: return a.length_delimited() == b.length_delimited();
        case UnknownField::TYPE_GROUP: return SameUnknown(a.group(), b.group());
    }
    return false;
}

std::size_t HashUnknownField(const UnknownField& f) {
    // Number and wire type go in first, so the same payload under another number or type starts
    // from another hash.
    std::size_t h = Mix(static_cast<std::size_t>(f.number()), static_cast<std::size_t>(f.type()));
    switch (f.type()) {
        case UnknownField::TYPE_VARINT: return Mix(h, f.varint());
        case UnknownField::TYPE_FIXED32: return Mix(h, f.fixed32());
        case UnknownField::TYPE_FIXED64: return Mix(h, f.fixed64());
        case UnknownField::TYPE_LENGTH_DELIMITED: return Mix(h, HashText(f.length_delimited()));
        case UnknownField::TYPE_GROUP: return Mix(h, HashUnknown(f.group()));
    }
    return h;
}

bool SameUnknown(const UnknownFieldSet& a, const UnknownFieldSet& b) {
    // Equal counts also keep gb[i] in range in the loop below.
    if (a.field_count() != b.field_count()) return false;
    if (a.empty()) return true;
    auto ga = Grouped(a), gb = Grouped(b);
    for (std::size_t i = 0; i < ga.size(); ++i)
        if (!SameUnknownField(*ga[i], *gb[i])) return false;
    return true;
}

std::size_t HashUnknown(const UnknownFieldSet& set) {
    std::size_t h = 0;
    if (set.empty()) return h;
    // This sum depends on order, so it must run over the same grouping that SameUnknown compares.
    for (const UnknownField* f : Grouped(set)) h = h * 31 + HashUnknownField(*f);
    return h;
}

}  // namespace detail

const google::protobuf::FileDescriptor* SvgaReflection::Descriptor() { return MovieEntity::descriptor()->file(); }

bool Equals(const Message& a, const Message& b) {
    if (&a == &b) return true;
    const auto* type = a.GetDescriptor();
    // Descriptors are compared by address, so the same message type built in two descriptor pools
    // counts as two types.
    if (type != b.GetDescriptor()) return false;
    const Reflection& ra = *a.GetReflection();
    const Reflection& rb = *b.GetReflection();
    for (int i = 0; i < type->field_count(); ++i) {
        const FieldDescriptor* f = type->field(i);
        // Must come before the is_repeated test: a map field is repeated as well, and would
        // otherwise be compared entry by entry in position order.
        if (f->is_map()) {
            if (!detail::SameMap(a, b, f)) return false;
        } else if (f->is_repeated()) {
            int n = ra.FieldSize(a, f);
            if (n != rb.FieldSize(b, f)) return false;
            for (int k = 0; k < n; ++k)
                if (!detail::Same(detail::Value{a, f, k}, detail::Value{b, f, k})) return false;
        } else if (detail::IsMessage(f)) {
            // A oneof member is present only under its case, so this also compares the case.
            bool has = ra.HasField(a, f);
            if (has != rb.HasField(b, f)) return false;
            if (has && !Equals(ra.GetMessage(a, f), rb.GetMessage(b, f))) return false;
        } else if (!detail::Same(detail::Value{a, f, -1}, detail::Value{b, f, -1})) {
            return false;
        }
    }
    // A scalar oneof member set to 0 reads the same as an unset one, so the field loop cannot tell
    // them apart; the active member can.
    for (int i = 0; i < type->oneof_decl_count(); ++i) {
        const auto* fa = ra.GetOneofFieldDescriptor(a, type->oneof_decl(i));
        const auto* fb = rb.GetOneofFieldDescriptor(b, type->oneof_decl(i));
        if (fa != fb) return false;
    }
    return detail::SameUnknown(ra.GetUnknownFields(a), rb.GetUnknownFields(b));
}

// Must agree with Equals: whatever that treats as equal has to hash alike. Each field is mixed
// with its number and joined by XOR, and empty or default fields add nothing, so a message with
// nothing set hashes to 1.
std::size_t Hash(const Message& m) {
    const auto* type = m.GetDescriptor();
    const Reflection& r = *m.GetReflection();
    std::size_t h = 1;
    for (int i = 0; i < type->field_count(); ++i) {
        const FieldDescriptor* f = type->field(i);
        const auto number = static_cast<std::size_t>(f->number());
        if (f->is_map()) {
            if (r.FieldSize(m, f) > 0) h ^= detail::Mix(number, detail::HashMap(m, f));
        } else if (f->is_repeated()) {
            int n = r.FieldSize(m, f);
            if (n == 0) continue;
            std::size_t list = 0;
            // The position of elements counts here, unlike in HashMap.
            for (int k = 0; k < n; ++k) list = list * 31 + detail::HashOf(detail::Value{m, f, k});
            h ^= detail::Mix(number, list);
        } else if (!detail::AtDefault(m, f)) {
            h ^= detail::Mix(number, detail::HashOf(detail::Value{m, f, -1}));
        }
    }
    for (int i = 0; i < type->oneof_decl_count(); ++i) {
        const auto* set = r.GetOneofFieldDescriptor(m, type->oneof_decl(i));
        // Covers a member set to its default, which the loop above skipped: with number 4 set to
        // 0, h still changes by 4. An unset oneof leaves h as it is.
        h ^= static_cast<std::size_t>(set ? set->number() : 0);
    }
    h ^= detail::HashUnknown(r.GetUnknownFields(m));
    return h;
}

std::string ToString(const Message& message) {
    std::string text;
    // The JSON leaves out unknown fields, so two messages that Equals tells apart can print the
    // same text.
    if (google::protobuf::util::MessageToJsonString(message, &text).ok()) return text;
    // Only a string field set by code to bytes that are not UTF-8 stops the JSON printer; the
    // text format shows such a message still.
    return message.ShortDebugString();
}

}  // namespace Svga
