/*
 * Calls list and dictionary functions with a callback that alters the collection being walked, and
 * checks that the walk either throws InvalidOperationError or carries on over the items it started
 * with. The first test crosses a table of operations with a table of changes: each operation
 * receives a callback that applies the change on its first call and records the item it was given.
 * The other tests check the results of walks whose handle is reassigned, and a halving search
 * whose list is emptied at different probes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/ODict.h"
#include "foundation/OList.h"

using namespace Tarvex;
using namespace Tarvex::Collections;

namespace {

using Strings = List<std::string>;

// Long enough that every item owns heap memory, so that a freed item is a freed block.
std::string Item(char c) { return std::string(40, c); }
Strings Sample() { return Strings{Item('a'), Item('b'), Item('c'), Item('d'), Item('e')}; }

// One way of altering the list during a walk. Changing the list's contents is refused, while
// assigning another list to the handle is allowed, because the walked items themselves are then
// left as they were.
struct Change {
    const char* name;
    void (*apply)(Strings& list);
    bool refused;  // whether the walk ends with InvalidOperationError
};

const Change kChanges[] = {
    {"appends until the items move",
     [](Strings& l) {
         // Five items and 64 more make 69, so the storage has to grow and the earlier items move
         // to a new block.
         for (int i = 0; i < 64; ++i) l.push_back(Item('z'));
     },
     true},
    {"clears", [](Strings& l) { l.clear(); }, true},
    {"removes the first item", [](Strings& l) { l.erase(std::size_t{0}); }, true},
    // The caller's handle then names another list; the walked items must stay alive.
    {"points the handle at a new list", [](Strings& l) { l = Strings{Item('y')}; }, false},
};

// Runs `op` with a function that makes the change once, then reads the item it was given
// (before the change where the function is given the list's own item).
struct Operation {
    const char* name;
    // The table's lambdas capture nothing, so they convert to this plain pointer, and their `const
    // auto&` parameter becomes this std::function. The function returns the item's length, 40,
    // which each operation turns into the kind of result it needs.
    void (*run)(Strings& list, const std::function<std::size_t(const std::string&)>& touch);
    // False means the item must not be read once the change is made, as the change may have freed
    // it.
    bool givesCopy = true;
};

const Operation kOperations[] = {
    {"SubListByFun",
     [](Strings& l, const auto& touch) { OList::SubListByFun(l, [&](const std::string& s) { return touch(s) > 0; }); }},
    {"SubListByFun on a vector",
     [](Strings& l, const auto& touch) {
         // The vector walked is the list's own.
         OList::SubListByFun(l.Items(), [&](const std::string& s) { return touch(s) > 0; });
     }},
    {"ListToType", [](Strings& l, const auto& touch) { OList::ListToType<std::string, std::size_t>(l, touch); }},
    {"ListToDict",
     [](Strings& l, const auto& touch) {
         OList::ListToDict<std::string, std::string>(l, [&](const std::string& s) {
             touch(s);
             return s;
         });
     }},
    {"ListToDict with a value function",
     [](Strings& l, const auto& touch) {
         // Keys are 40 plus the letter's code, 137 for 'a' up to 141 for 'e', so no two items
         // share a key. Only the value function makes the change.
         OList::ListToDict<std::size_t, std::string, std::string>(
             l, [](const std::string& s) { return s.size() + s[0]; },
             [&](const std::string& s) {
                 touch(s);
                 return s;
             });
     }},
    {"CreateDict from a list",
     [](Strings& l, const auto& touch) {
         ODict::CreateDict<std::string, std::string>(l, [&](const std::string& s) {
             touch(s);
             return s;
         });
     }},
    {"Remove",
     [](Strings& l, const auto& touch) {
         OList::Remove<std::string, char>(l, [&](const std::string& s) {
             touch(s);
             return s[0];
         });
     }},
    {"ListToString",
     [](Strings& l, const auto& touch) {
         OList::ListToString(l, ",", [&](const std::string& s) { return touch(s); });
     }},
    {"FindHalf",
     [](Strings& l, const auto& touch) {
         // 40 % 2 + 1 gives 1, so the condition never returns zero.
         OList::FindHalf(l, [&](const std::string& s) { return static_cast<int>(touch(s) % 2) + 1; });
     },
     false},
};

}  // namespace

TEST(ChangingWalk, AFunctionThatChangesTheWalkedListNeverReachesFreedItems) {
    for (const Operation& op : kOperations) {
        for (const Change& change : kChanges) {
            // Index 1 is the entry that walks l.Items(), so that entry must keep its place in the
            // table. With it left out once, 9 operations and 4 changes give 35 runs.
            if (!change.refused && op.run == kOperations[1].run) continue;  // a plain vector has no handle
            Strings list = Sample();
            bool changed = false;
            std::string seen;
            auto touch = [&](const std::string& s) {
                // Copied before the change, because `s` may refer to the list's own item, which
                // the change can free.
                if (!op.givesCopy) seen = s;
                // Read before the change too, so that the return value does not depend on `s`
                // still being alive.
                const std::size_t size = s.size();
                if (!changed) {
                    changed = true;
                    change.apply(list);
                }
                if (op.givesCopy) seen = s;  // the item given stays whole after the change
                return size;
            };
            const std::string what = std::string(op.name) + " with a function that " + change.name;
            if (change.refused) {
                EXPECT_THROW(op.run(list, touch), InvalidOperationError) << what;
            } else {
                EXPECT_NO_THROW(op.run(list, touch)) << what;
            }
            // Without this, an operation that never called the function would pass the no-throw
            // branch unnoticed.
            EXPECT_TRUE(changed) << what;
            EXPECT_EQ(seen.size(), 40u) << what;
        }
    }
}

TEST(ChangingWalk, AWalkThatOutlivesTheCallersHandleEndsOverTheItemsItWasGiven) {
    Strings list = Sample();
    const Strings kept = OList::SubListByFun(list, [&](const std::string& s) {
        // Assigning at 'a' leaves the walk on the old five items: it still visits 'b' to 'e' and
        // drops only 'c'. The caller's handle shows the new, empty list.
        if (s[0] == 'a') list = Strings{};
        return s[0] != 'c';
    });
    EXPECT_EQ(kept, (Strings{Item('a'), Item('b'), Item('d'), Item('e')}));
    EXPECT_TRUE(list.empty());
}

TEST(ChangingWalk, FindHalfRefusesAConditionThatEmptiesTheList) {
    // Seven items can be halved three times (7, 3, 1), so the list is emptied at the first, second
    // and third probe in turn.
    for (int emptyAt = 0; emptyAt < 3; ++emptyAt) {
        List<int> list{10, 20, 30, 40, 50, 60, 70};
        int probes = 0;
        EXPECT_THROW(OList::FindHalf(list,
                                     [&](int v) {
                                         if (probes++ == emptyAt) list.clear();
                                         // No item equals 35, so the result is never zero: 40
                                         // gives -5 and 30 gives 5. The search therefore cannot
                                         // end early on a match.
                                         return 35 - v;
                                     }),
                     InvalidOperationError)
            << "emptied at probe " << emptyAt;
    }
}

TEST(ChangingWalk, ADictionaryWalkOutlivesTheCallersHandle) {
    Dictionary<std::string, int> dict{{Item('a'), 1}, {Item('b'), 2}, {Item('c'), 3}};
    bool replaced = false;
    const auto kept = ODict::SubDictByFun(dict, [&](const std::string&, int value) {
        // The handle is replaced at the first entry visited, so the outcome does not depend on
        // which entry comes first. Values 1 and 3 are kept from the old dictionary, and `dict`
        // ends with the single new entry.
        if (!replaced) {
            replaced = true;
            dict = Dictionary<std::string, int>{{Item('y'), 9}};
        }
        return value != 2;
    });
    EXPECT_EQ(kept, (Dictionary<std::string, int>{{Item('a'), 1}, {Item('c'), 3}}));
    EXPECT_EQ(dict.Count(), 1);
}
