#pragma once
// The shared list: a handle to one growable sequence of items, indexed from 0. Copying a
// handle shares the sequence, so a container that adopts a list it is given, or hands out its
// own, lets every holder see later changes; `Copy()` makes a separate list. A handle may be in
// the null state (`List<T>(nullptr)`), where every operation on the items throws
// NullReferenceError; a default-constructed handle is a new empty list.
//
// The interface is that of std::vector (size, operator[], push_back, insert, erase, begin/end,
// ...), with positions checked: operator[] and at() throw ArgumentOutOfRangeError outside
// 0..size()-1. `Items()` reaches the vector itself. `Count()` gives the length as a 32-bit
// signed number, the type the foundation's positions use.
//
// == compares items (two null handles are equal, null and non-null are not); `SameAs` tells
// whether two handles share one list. No lock: a list, with every handle to it, is used from
// one thread at a time.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/Errors.h"

namespace Tarvex {

template <class T>
class List {
public:
    using Vector = std::vector<T>;
    using value_type = T;
    using size_type = std::size_t;
    using reference = typename Vector::reference;
    using const_reference = typename Vector::const_reference;
    using iterator = typename Vector::iterator;
    using const_iterator = typename Vector::const_iterator;

    // A new empty list.
    List() : _items(std::make_shared<Vector>()) {}
    // The null list.
    List(std::nullptr_t) noexcept {}
    List(std::initializer_list<T> items) : _items(std::make_shared<Vector>(items)) {}
    // A new list holding `items` (moved in, not shared with the argument).
    explicit List(Vector items) : _items(std::make_shared<Vector>(std::move(items))) {}
    template <class It>
    List(It first, It last) : _items(std::make_shared<Vector>(first, last)) {}

    static List Null() noexcept { return List(nullptr); }

    bool IsNull() const noexcept { return !_items; }
    explicit operator bool() const noexcept { return static_cast<bool>(_items); }
    bool SameAs(const List& other) const noexcept { return _items == other._items; }

    // A new list with the same items (a null list copies to a null list).
    List Copy() const { return _items ? List(*_items) : List(nullptr); }

    // The vector behind the handle; throws NullReferenceError for the null list.
    Vector& Items() {
        if (!_items) throw NullReferenceError();
        return *_items;
    }
    const Vector& Items() const {
        if (!_items) throw NullReferenceError();
        return *_items;
    }

    size_type size() const { return Items().size(); }
    std::int32_t Count() const { return static_cast<std::int32_t>(Items().size()); }
    bool empty() const { return Items().empty(); }
    void reserve(size_type n) { Items().reserve(n); }
    void resize(size_type n) { Items().resize(n); }

    reference operator[](size_type i) { return Items()[Checked(i)]; }
    const_reference operator[](size_type i) const { return Items()[Checked(i)]; }
    reference at(size_type i) { return (*this)[i]; }
    const_reference at(size_type i) const { return (*this)[i]; }
    reference front() { return (*this)[0]; }
    const_reference front() const { return (*this)[0]; }
    reference back() { return (*this)[size() - 1]; }
    const_reference back() const { return (*this)[size() - 1]; }

    iterator begin() { return Items().begin(); }
    iterator end() { return Items().end(); }
    const_iterator begin() const { return Items().begin(); }
    const_iterator end() const { return Items().end(); }

    void push_back(const T& v) { Items().push_back(v); }
    void push_back(T&& v) { Items().push_back(std::move(v)); }
    template <class... A>
    reference emplace_back(A&&... a) {
        return Items().emplace_back(std::forward<A>(a)...);
    }
    void pop_back() {
        if (empty()) throw ArgumentOutOfRangeError("index");
        Items().pop_back();
    }
    // Inserts before position `index` (0 to size()).
    void insert(size_type index, T v) {
        if (index > size()) throw ArgumentOutOfRangeError("index");
        Items().insert(Items().begin() + static_cast<std::ptrdiff_t>(index), std::move(v));
    }
    iterator insert(const_iterator pos, T v) { return Items().insert(pos, std::move(v)); }
    // Removes the item at `index`; the later items move down one place.
    void erase(size_type index) { Items().erase(Items().begin() + static_cast<std::ptrdiff_t>(Checked(index))); }
    iterator erase(const_iterator pos) { return Items().erase(pos); }
    iterator erase(const_iterator first, const_iterator last) { return Items().erase(first, last); }
    void clear() { Items().clear(); }

    friend bool operator==(const List& a, const List& b) {
        if (!a._items || !b._items) return !a._items && !b._items;
        return a._items == b._items || *a._items == *b._items;
    }

private:
    size_type Checked(size_type i) const {
        if (i >= Items().size()) throw ArgumentOutOfRangeError("index");
        return i;
    }

    std::shared_ptr<Vector> _items;
};

}  // namespace Tarvex
