/*
 * Checks three in-place sorts and the element swap against std::sort or written-out results. The
 * sorts share the ascending result but not the meaning of their comparator, which the two lambdas
 * below keep apart.
 */
#include "util/SortHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Core::SortHelper;

// BubbleSort and SelectSort ask whether a belongs after b, Insert asks whether a belongs before b.
// Passing the wrong one would reverse the order.
const auto kGreater = [](int a, int b) { return a > b; };
const auto kLess = [](int a, int b) { return a < b; };

TEST(SortHelperTest, SortsAscendingOnSmallInputs) {
    const std::vector<std::vector<int>> inputs = {{}, {7}, {3, 1, 2}, {2, 2, 1}, {5, 4, 3, 2, 1}, {1, 2, 3}};
    for (const auto& input : inputs) {
        auto expected = input;
        std::sort(expected.begin(), expected.end());
        auto bubble = input;
        SortHelper::BubbleSort(bubble, kGreater);
        EXPECT_EQ(bubble, expected);
        auto insert = input;
        SortHelper::Insert(insert, kLess);
        EXPECT_EQ(insert, expected);
        auto select = input;
        SortHelper::SelectSort(select, kGreater);
        EXPECT_EQ(select, expected);
    }
}

TEST(SortHelperTest, SelectSortSortsRandomArrays) {
    // The case that a compare-with-the-start selection gets wrong: 3, 2, 1 would end 1, 3, 2.
    std::vector<int> tricky{3, 2, 1};
    SortHelper::SelectSort(tricky, kGreater);
    EXPECT_EQ(tricky, (std::vector<int>{1, 2, 3}));

    // The fixed seed gives the same arrays on every run. Lengths are 0 to 39 and values 0 to 19,
    // so empty input occurs as a possibility and any array longer than 20 must hold duplicates.
    std::mt19937 random(42);
    for (int round = 0; round < 50; ++round) {
        std::vector<int> values(static_cast<std::size_t>(random() % 40));
        for (int& v : values)
            v = static_cast<int>(random() % 20);
        auto expected = values;
        std::sort(expected.begin(), expected.end());
        SortHelper::SelectSort(values, kGreater);
        EXPECT_EQ(values, expected);
    }
}

TEST(SortHelperTest, InsertKeepsOrderOfEqualElements) {
    std::vector<std::pair<int, std::string>> list{{2, "a"}, {1, "b"}, {2, "c"}, {1, "d"}};
    // Only the number is compared; the letters record the input order. The last pair (1, "d")
    // moves ahead of both twos but stops behind (1, "b"), since 1 < 1 is false.
    SortHelper::Insert(list, [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_EQ(list, (std::vector<std::pair<int, std::string>>{{1, "b"}, {1, "d"}, {2, "a"}, {2, "c"}}));
}

TEST(SortHelperTest, SwapExchangesTwoElements) {
    std::vector<std::string> values{"x", "y", "z"};
    SortHelper::Swap(values, 0, 2);
    EXPECT_EQ(values, (std::vector<std::string>{"z", "y", "x"}));
}

}  // namespace
