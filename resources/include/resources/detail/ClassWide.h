#pragma once
// Class-wide state that registers its own reset where it is declared, so that QX::ResetForTests
// puts back every class-wide field of resources/ without a list kept by hand.
//
// A field is declared in its class without a value and defined after the class, in the same
// header, with its start value handed through ClassWide, which names the field, registers its
// reset and gives the start value back as the initializer:
//
//   class NResBase {
//       static bool IsEditor;
//       static OrderedMap<std::string, NResData> _data;
//   };
//   inline bool NResBase::IsEditor = detail::ClassWide<&NResBase::IsEditor>(false);
//   inline OrderedMap<std::string, NResBase::NResData> NResBase::_data =
//       detail::ClassWide<&NResBase::_data>();  // starts as T{}
//
// (A definition inside the class could not name its own field.) A field declared without a
// definition does not link; one defined without ClassWide is refused by the resources tests.
//
// The field keeps its own type, so every use of it stays as it was. The reset puts the field
// back by its own means: a given start value is assigned again; a field that starts as T{} is
// reset() when it has reset() (pointers, optionals, detail::Guarded), assigned T{} when it can
// be assigned, and cleared with Clear() otherwise (ActionQueue, LockDict). A std::thread is
// checked instead: its owner's stop joins it, and one still joinable is refused.
//
// A class whose threads write class-wide state or post to the queues also registers its stop,
// beside its declaration, with the stage it belongs to (ResetStop); every stop runs before any
// field goes back. A lock holds no value of its own and is not registered.
//
// Threads: registration happens during static initialisation; the resets run on the main thread
// inside QX::ResetForTests.

#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace QX::detail {

// When a stop runs: stage by stage, in this order, then every field goes back.
enum class ResetStage {
    Update,   // the update's strategies: their threads post to the queues and write its fields
    Workers,  // the workers and timers that run the queues
};

// The qualified name of a field ("QX::NApp0::IsEditorUpdate") from the signature of a function
// template whose one template argument is the field's address (FieldSignature).
std::string FieldName(std::string_view signature);

template <auto Field>
const char* FieldSignature() {
    return __PRETTY_FUNCTION__;
}

// Registers the reset of a field under its qualified name.
void RegisterFieldReset(std::string name, void (*reset)());
// Registers a stop of the given stage.
void RegisterStop(ResetStage stage, void (*stop)());
// The qualified names of the registered fields, in registration order.
std::vector<std::string> RegisteredFields();

template <auto Field>
using FieldType = std::remove_reference_t<decltype(*Field)>;

// Puts a field that starts as T{} back to T{}.
template <auto Field>
void PutBackDefault() {
    using T = FieldType<Field>;
    T& field = *Field;
    if constexpr (std::is_same_v<T, std::thread>) {
        if (field.joinable())
            throw std::logic_error("ResetForTests: " + FieldName(FieldSignature<Field>()) +
                                   " still runs after its owner's stop");
    } else if constexpr (requires { field.reset(); }) {
        field.reset();
    } else if constexpr (std::is_move_assignable_v<T>) {
        field = T{};
    } else {
        field.Clear();
    }
}

// The start value of the field, registering its reset: assigned `start` again.
template <auto Field, class Start>
Start ClassWide(Start start) {
    static const Start first = start;
    RegisterFieldReset(FieldName(FieldSignature<Field>()), [] { *Field = first; });
    return start;
}

// The start value T{} of the field, registering its reset (see PutBackDefault).
template <auto Field>
FieldType<Field> ClassWide() {
    RegisterFieldReset(FieldName(FieldSignature<Field>()), [] { PutBackDefault<Field>(); });
    return FieldType<Field>{};
}

// A stop, registered when the object is made: `inline const ResetStop stopX{stage, &X::Dispose};`
// in the header beside the state it stops.
struct ResetStop {
    ResetStop(ResetStage stage, void (*stop)()) { RegisterStop(stage, stop); }
};

}  // namespace QX::detail
