#pragma once
// ORoot<TKey, TValue>: a tree that stores values under paths of keys. Each node maps keys to
// child nodes and holds one value of its own; every node is the root of its own subtree and
// knows no parent. A path is the list of keys after an operation's other arguments, read
// from this node down; the empty path names the node itself:
//
//   ORoot<std::string, int> tree;
//   tree.Add(5, "a", "b");        // creates a and a/b
//   tree.GetValue("a", "b");      // 5
//   tree.GetValue("a");           // 0: the passed-through node has the default value
//
// A node's child map (`_data()`, a shared dictionary) is null until the first Add passes
// through the node on its way down. A node holds a value when its value is present: a value
// that can be null (std::optional, a pointer) when it is not null, text once Add set it
// (empty text included), and any other type always, its default included. So ContainsKey of
// a passed-through node is false for text values and true for numbers. GetValue of a node
// without a text value gives empty text.
//
// Errors: GetRoot and GetValue on a missing path throw KeyNotFoundError("节点不存在");
// TryGetValue, ContainsKey and DeleteKey report a missing path only by their result. A null
// key is refused with ArgumentNullError. No lock: one thread at a time.
//
// Destruction takes no stack depth from the tree's depth: a node that ends while another node
// of its type is being taken apart on the same thread hands its child map to that node's loop
// instead of ending its children itself. A child map that someone else still holds (a copy of
// `_data()`) stays whole with its subtree.

#include <array>
#include <concepts>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/Dictionary.h"
#include "foundation/Errors.h"
#include "foundation/Null.h"

namespace Tarvex::Collections {

template <class TKey, class TValue>
class ORoot {
public:
    using Children = Dictionary<TKey, std::shared_ptr<ORoot>>;

    ORoot() = default;
    ORoot(const ORoot&) = default;
    ORoot(ORoot&&) = default;
    ORoot& operator=(const ORoot&) = default;
    ORoot& operator=(ORoot&&) = default;
    ~ORoot() {
        if (_root.IsNull()) return;
        Teardown& teardown = ThisThreadsTeardown();
        teardown.maps.push_back(std::move(_root));
        if (teardown.running) return;  // the loop below, further up this thread's stack, ends it
        teardown.running = true;
        while (!teardown.maps.empty()) {
            // Letting go of the last handle of a map ends its nodes, which queue their own maps.
            Children map = std::move(teardown.maps.back());
            teardown.maps.pop_back();
        }
        teardown.running = false;
    }

    // Stores `value` at the path, creating the missing nodes; replaces an earlier value.
    // clang-format off
    template <class... K>
        requires(std::convertible_to<const K&, TKey> && ...)
    void Add(TValue value, const K&... keys) {
        // clang-format on
        const std::array<TKey, sizeof...(K)> path{TKey(keys)...};
        ORoot* node = this;
        for (const TKey& key : path) {
            if (node->_root.IsNull()) node->_root = Children();
            std::shared_ptr<ORoot>* child = node->_root.Find(key);
            if (!child) {
                node->_root.Add(key, std::make_shared<ORoot>());
                child = node->_root.Find(key);
            }
            node = child->get();
        }
        node->Value = std::move(value);
        node->_hasValue = true;
    }

    // The node at the path.
    // clang-format off
    template <class... K>
        requires(std::convertible_to<const K&, TKey> && ...)
    ORoot& GetRoot(const K&... keys) {
        // clang-format on
        ORoot* node = Walk(std::array<TKey, sizeof...(K)>{TKey(keys)...});
        if (!node) throw KeyNotFoundError("节点不存在");
        return *node;
    }
    // The value of the node at the path (the default when never set).
    // clang-format off
    template <class... K>
        requires(std::convertible_to<const K&, TKey> && ...)
    TValue GetValue(const K&... keys) const {
        return const_cast<ORoot*>(this)->GetRoot(keys...).Value;
    }
    // clang-format on
    // True, with the value in `value`, when the path exists and its node holds a value;
    // otherwise false and `value` keeps what it held.
    // clang-format off
    template <class... K>
        requires(std::convertible_to<const K&, TKey> && ...)
    bool TryGetValue(TValue& value, const K&... keys) const {
        // clang-format on
        const ORoot* node = const_cast<ORoot*>(this)->Walk(std::array<TKey, sizeof...(K)>{TKey(keys)...});
        if (!node || !node->HoldsValue()) return false;
        value = node->Value;
        return true;
    }
    // clang-format off
    template <class... K>
        requires(std::convertible_to<const K&, TKey> && ...)
    bool ContainsKey(const K&... keys) const {
        // clang-format on
        const ORoot* node = const_cast<ORoot*>(this)->Walk(std::array<TKey, sizeof...(K)>{TKey(keys)...});
        return node && node->HoldsValue();
    }
    // Removes the last key of the path with its whole subtree; a missing path removes nothing,
    // and so does the empty path. The nodes above stay, even when left empty.
    // clang-format off
    template <class... K>
        requires(std::convertible_to<const K&, TKey> && ...)
    void DeleteKey(const K&... keys) {
        // clang-format on
        if constexpr (sizeof...(K) > 0) {
            const std::array<TKey, sizeof...(K)> path{TKey(keys)...};
            ORoot* parent = Walk(std::span<const TKey>(path).first(path.size() - 1));
            if (!parent || parent->_root.IsNull()) return;
            parent->_root.Remove(path.back());
        }
    }

    // The node's child map itself; null before the first Add through the node.
    const Children& _data() const { return _root; }

protected:
    Children _root = nullptr;

private:
    // The child maps let go by nodes that ended during this thread's current teardown.
    struct Teardown {
        std::vector<Children> maps;
        bool running = false;
    };
    static Teardown& ThisThreadsTeardown() {
        static thread_local Teardown teardown;
        return teardown;
    }

    ORoot* Walk(std::span<const TKey> path) {
        ORoot* node = this;
        for (const TKey& key : path) {
            if (node->_root.IsNull()) return nullptr;
            std::shared_ptr<ORoot>* child = node->_root.Find(key);
            if (!child) return nullptr;
            node = child->get();
        }
        return node;
    }
    bool HoldsValue() const {
        if constexpr (CanBeNull<TValue>)
            return !IsNullValue(Value);
        else if constexpr (std::is_same_v<TValue, std::string>)
            return _hasValue;
        else
            return true;
    }

    TValue Value{};
    bool _hasValue = false;  // set by Add: tells a set text from an absent one
};

}  // namespace Tarvex::Collections
