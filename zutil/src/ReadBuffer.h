#pragma once
// The buffer that the library's large file reads go through: one per thread, made on its first
// use and kept for the thread's life, aligned to a page.
//
// The kernel copies file data into a buffer that starts 16 bytes past a page boundary (where a
// large block from new or a std::vector starts) about 2.5 times slower than into an aligned
// one, so large reads land here and are handed on from this buffer. Each thread touches only
// its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace QX::detail {

constexpr std::size_t kReadBufferSize = std::size_t{1} << 20;
constexpr std::size_t kReadBufferAlignment = 4096;

inline std::uint8_t* ReadBuffer() {
    struct Free {
        void operator()(std::uint8_t* p) const noexcept {
            ::operator delete (p, kReadBufferSize, std::align_val_t{kReadBufferAlignment});
        }
    };
    thread_local std::unique_ptr<std::uint8_t, Free> buffer(
        static_cast<std::uint8_t*>(::operator new (kReadBufferSize, std::align_val_t{kReadBufferAlignment})));
    return buffer.get();
}

}  // namespace QX::detail
