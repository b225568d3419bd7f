// How much memory inflating a movie takes at its peak, measured by counting what the program
// allocates through operator new while a test watches (a program of its own, since it replaces
// the global allocation functions).

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

#include "SvgaMovieWriter.h"
#include "svga/MovieReader.h"

// The replacements below hand out malloc's memory and give it back with free, as they must.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<bool> watching{false};
std::atomic<long long> live{0}, peak{0};

void Count(void* p, bool added) {
    if (!p || !watching.load(std::memory_order_relaxed)) return;
    const auto n = static_cast<long long>(malloc_usable_size(p));
    const long long now = live.fetch_add(added ? n : -n) + (added ? n : -n);
    long long seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

// The most bytes held at once, beyond what was held before, while `work` runs.
template <class Work>
long long PeakOf(Work&& work) {
    live = 0;
    peak = 0;
    watching = true;
    work();
    watching = false;
    return peak.load();
}

}  // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    Count(p, true);
    return p;
}
void operator delete(void* p) noexcept {
    Count(p, false);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Count(p, false);
    std::free(p);
}

TEST(SvgaReaderMemory, InflatingToTheLimitStaysWithinTheLimitAndASmallMargin) {
    constexpr std::size_t limit = std::size_t{48} << 20;
    constexpr long long margin = 8 << 20;
    struct Case {
        const char* name;
        std::size_t size;
    };
    const Case cases[] = {{"exactly the limit", limit}, {"a little over a power of two", (std::size_t{32} << 20) + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = TestSupport::CompressMovieBytes(std::string(c.size, '\0'), 9);
        std::size_t got = 0;
        const long long fromMemory =
            PeakOf([&] { got = Svga::InflateMovie(TestSupport::AsBytes(file), limit).size(); });
        EXPECT_EQ(got, c.size);
        EXPECT_LE(fromMemory, static_cast<long long>(c.size) + margin);
        std::istringstream stream(file);
        const long long fromStream = PeakOf([&] { got = Svga::InflateMovie(stream, limit).size(); });
        EXPECT_EQ(got, c.size);
        EXPECT_LE(fromStream, static_cast<long long>(c.size) + margin);
    }
    // Past the limit, the refusal takes no more either.
    const std::string over = TestSupport::CompressMovieBytes(std::string(limit + 1, '\0'), 9);
    const long long refused =
        PeakOf([&] { EXPECT_THROW((void)Svga::InflateMovie(TestSupport::AsBytes(over), limit), Svga::InflateError); });
    EXPECT_LE(refused, static_cast<long long>(limit) + margin);
}
