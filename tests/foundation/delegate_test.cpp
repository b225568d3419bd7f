/*
 * Checks that two delegates are equal when they hold the same targets in the same order, and that
 * a call runs those targets in that order. The free functions log to the shared vector calls,
 * which outlives a test, so the call test clears it first; Widget counts in itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/Delegate.h"

using Tarvex::Delegate;

namespace {
std::vector<int> calls;
void First(int v) { calls.push_back(v); }
// Negates so that one log shows both who ran and when: a call with 3 leaves 3, then -3.
void Second(int v) { calls.push_back(-v); }

struct Widget {
    int hits = 0;
    void Click(int v) { hits += v; }
    void Other(int) {}
};
}  // namespace

TEST(Delegate, EqualWhenItCallsTheSameFunctionOnTheSameObject) {
    Widget w1, w2;
    using D = Delegate<void(int)>;
    EXPECT_EQ(D(&First), D(&First));
    EXPECT_NE(D(&First), D(&Second));
    EXPECT_EQ(D(&w1, &Widget::Click), D(&w1, &Widget::Click));
    EXPECT_NE(D(&w1, &Widget::Click), D(&w2, &Widget::Click));
    EXPECT_NE(D(&w1, &Widget::Click), D(&w1, &Widget::Other));
    EXPECT_NE(D(&First), D(&w1, &Widget::Click));
    EXPECT_EQ(D(), D(nullptr));
    EXPECT_NE(D(), D(&First));

    auto lambda = D::FromCallable([](int) {});
    auto copy = lambda;
    EXPECT_EQ(lambda, copy);
    // Each lambda expression has its own type, so two that read alike still make unequal
    // delegates.
    EXPECT_NE(lambda, D::FromCallable([](int) {}));

    EXPECT_EQ(D::Combine(D(&First), D(&Second)), D::Combine(D(&First), D(&Second)));
    EXPECT_NE(D::Combine(D(&First), D(&Second)), D::Combine(D(&Second), D(&First)));
    EXPECT_NE(D::Combine(D(&First), D(&Second)), D(&First));
}

TEST(Delegate, CallsItsTargetsInOrderAndRefusesToCallEmpty) {
    calls.clear();
    Widget w;
    using D = Delegate<void(int)>;
    D both = D::Combine(D::Combine(D(&First), D(&w, &Widget::Click)), D(&Second));
    both(3);
    EXPECT_EQ(calls, (std::vector<int>{3, -3}));
    EXPECT_EQ(w.hits, 3);
    EXPECT_THROW(D()(1), Tarvex::NullReferenceError);

    Delegate<int(int)> square = Delegate<int(int)>::FromCallable([](int v) { return v * v; });
    EXPECT_EQ(square(4), 16);
}
