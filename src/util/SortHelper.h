#pragma once
// SortHelper: in-place sorts with a caller-supplied order test, for the hotfix assembly.
// BubbleSort and SelectSort exchange a and b when condition(a, b) holds for a placed before b
// (a "greater" test sorts ascending); Insert moves v in front of p while condition(v, p) holds
// (a "less" test sorts ascending, and keeps equal elements in order).
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace Core {

class SortHelper {
public:
    template <class T>
    static void Swap(std::vector<T>& arry, std::size_t indexX, std::size_t indexY) {
        using std::swap;
        swap(arry[indexX], arry[indexY]);
    }

    // Exchange sort: for each x, for each y from x (x itself included) to the end, exchange
    // when condition(arry[x], arry[y]). Not stable.
    template <class T, class Condition>
    static void BubbleSort(std::vector<T>& arry, Condition&& condition) {
        for (std::size_t x = 0; x < arry.size(); ++x) {
            for (std::size_t y = x; y < arry.size(); ++y) {
                if (condition(arry[x], arry[y])) Swap(arry, x, y);
            }
        }
    }

    // Insertion sort; stable.
    template <class T, class Condition>
    static void Insert(std::vector<T>& list, Condition&& condition) {
        for (std::size_t i = 1; i < list.size(); ++i) {
            T v = std::move(list[i]);
            std::size_t hole = i;
            while (hole > 0 && condition(v, list[hole - 1])) {
                list[hole] = std::move(list[hole - 1]);
                --hole;
            }
            list[hole] = std::move(v);
        }
    }

    // Selection sort: for each position i, finds among the later elements the one that must
    // come first (the best so far is replaced by k when condition(best, k)) and exchanges it
    // into place. Not stable.
    template <class T, class Condition>
    static void SelectSort(std::vector<T>& arry, Condition&& condition) {
        for (std::size_t i = 0; i < arry.size(); ++i) {
            std::size_t best = i;
            for (std::size_t k = i + 1; k < arry.size(); ++k) {
                if (condition(arry[best], arry[k])) best = k;
            }
            if (best != i) Swap(arry, i, best);
        }
    }
};

}  // namespace Core
