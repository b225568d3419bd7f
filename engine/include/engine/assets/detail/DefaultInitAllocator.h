#pragma once
// An allocator for buffers that are written whole right after they grow, such as decoded
// pixels: a vector using it leaves the new elements of resize(n) (and of the vector(n)
// constructor) default-initialised, so for bytes their values are unset. Every writer that
// grows such a buffer must write every element it added; assign(n, value), insert and
// resize(n, value) still set what they add. Stateless: any thread, as std::allocator.

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace Engine::detail {

template <class T, class Base = std::allocator<T>>
class DefaultInitAllocator : public Base {
    using Traits = std::allocator_traits<Base>;

public:
    template <class U>
    struct rebind {
        using other = DefaultInitAllocator<U, typename Traits::template rebind_alloc<U>>;
    };

    using Base::Base;
    DefaultInitAllocator() = default;
    template <class U, class B>
    DefaultInitAllocator(const DefaultInitAllocator<U, B>& other) noexcept : Base(static_cast<const B&>(other)) {}

    // Construction with no value: default-initialisation (no zero fill for bytes).
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        Traits::construct(static_cast<Base&>(*this), p, std::forward<Args>(args)...);
    }
};

}  // namespace Engine::detail
