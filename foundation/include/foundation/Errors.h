#pragma once
// The errors the foundation library raises to its callers. Every foundation operation that
// fails throws one of these; none of them logs. Catch `Tarvex::Error` for all of them, or the
// kind that matters:
//
//   Error                          the root: what() is the message
//   ├─ ArgumentError               an argument is not acceptable (ParamName() names it)
//   │  ├─ ArgumentNullError        an argument that must exist is null
//   │  ├─ ArgumentOutOfRangeError  a number or position outside the allowed range
//   │  └─ DuplicateKeyError        a key added to a map that already holds it
//   ├─ IndexOutOfRangeError        a row, column or array index outside its container
//   ├─ KeyNotFoundError            a key looked up in a map that does not hold it
//   ├─ FormatError                 text that does not have the form its reader expects
//   ├─ OverflowError               a number too large or too small for its target type
//   ├─ InvalidCastError            a conversion between two types that do not convert
//   ├─ InvalidOperationError       a call that the object's state does not allow
//   ├─ NullReferenceError          an operation on a null list, dictionary or object
//   └─ IOError                     a file or folder operation that failed
//
// Each kind has a default message; pass a message to carry a more precise one. The classes
// hold only text, so they may be thrown and caught on any thread.

#include <stdexcept>
#include <string>

namespace Tarvex {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

class ArgumentError : public Error {
public:
    ArgumentError() : ArgumentError("Value does not fall within the expected range.") {}
    explicit ArgumentError(const std::string& message, std::string paramName = {})
        : Error(message), _paramName(std::move(paramName)) {}
    // The name of the argument at fault; empty when the thrower did not say.
    const std::string& ParamName() const noexcept { return _paramName; }

private:
    std::string _paramName;
};

class ArgumentNullError : public ArgumentError {
public:
    explicit ArgumentNullError(std::string paramName = {})
        : ArgumentError("Value cannot be null.", std::move(paramName)) {}
    ArgumentNullError(const std::string& message, std::string paramName)
        : ArgumentError(message, std::move(paramName)) {}
};

class ArgumentOutOfRangeError : public ArgumentError {
public:
    explicit ArgumentOutOfRangeError(std::string paramName = {})
        : ArgumentError("Specified argument was out of the range of valid values.", std::move(paramName)) {}
    ArgumentOutOfRangeError(const std::string& message, std::string paramName)
        : ArgumentError(message, std::move(paramName)) {}
};

class DuplicateKeyError : public ArgumentError {
public:
    DuplicateKeyError() : ArgumentError("An item with the same key has already been added.") {}
    // `key` is the key's text form, shown in the message.
    explicit DuplicateKeyError(const std::string& key)
        : ArgumentError("An item with the same key has already been added. Key: " + key) {}
};

class IndexOutOfRangeError : public Error {
public:
    IndexOutOfRangeError() : Error("Index was outside the bounds of the array.") {}
    explicit IndexOutOfRangeError(const std::string& message) : Error(message) {}
};

class KeyNotFoundError : public Error {
public:
    KeyNotFoundError() : Error("The given key was not present in the dictionary.") {}
    explicit KeyNotFoundError(const std::string& message) : Error(message) {}
};

class FormatError : public Error {
public:
    FormatError() : Error("Input string was not in a correct format.") {}
    explicit FormatError(const std::string& message) : Error(message) {}
};

class OverflowError : public Error {
public:
    OverflowError() : Error("Arithmetic operation resulted in an overflow.") {}
    explicit OverflowError(const std::string& message) : Error(message) {}
};

class InvalidCastError : public Error {
public:
    InvalidCastError() : Error("Specified cast is not valid.") {}
    explicit InvalidCastError(const std::string& message) : Error(message) {}
};

class InvalidOperationError : public Error {
public:
    InvalidOperationError() : Error("Operation is not valid due to the current state of the object.") {}
    explicit InvalidOperationError(const std::string& message) : Error(message) {}
};

class NullReferenceError : public Error {
public:
    NullReferenceError() : Error("Object reference not set to an instance of an object.") {}
    explicit NullReferenceError(const std::string& message) : Error(message) {}
};

class IOError : public Error {
public:
    IOError() : Error("I/O error occurred.") {}
    explicit IOError(const std::string& message) : Error(message) {}
};

}  // namespace Tarvex
