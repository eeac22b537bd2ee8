/*
 * Checks a timer queue against a plain list that is walked record by record, then pins down id
 * reuse and mass cancellation with small fixed cases. In the random test, scripts drawn from a
 * seed decide what each callback does, and the same scripts are run by a model and by the queue.
 * Both sides write "pass:index" lines to their own log, and after each pass the logs, live counts
 * and thrown exceptions must agree. The two fire functions must therefore perform the same steps
 * in the same order.
 */
#include "engine/TimerQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Engine::TimerQueue;

// What a timer's callback does when it fires, decided when the timer is made.
struct Script {
    float count = 1;
    int loopCount = 1;
    bool isFrame = false;
    // Stays -1 when the script removes nothing by index; the fire functions test for >= 0 before
    // using it.
    int removeOther = -1;  // the timer made at this index, if live
    bool removeSelf = false;
    int addCount = 0;  // timers made from inside the callback
    bool throws = false;
    std::optional<std::string> flag;
    bool removeFlag = false;  // removes every timer with the flag "f"
};

// The timer list walked record by record, as the queue must behave: the reference.
class ListModel {
public:
    // Target is the full count restored after a firing, while current is what is left of it. The
    // index names the timer in both logs and is independent of its position in the list.
    struct Record {
        int index;
        float target;
        float current;
        int loopCount;
        bool isFrame;
        std::optional<std::string> flag;
    };
    std::vector<Record> list;

    void Add(int index, const Script& s) {
        list.push_back({index, s.count, s.count, s.loopCount, s.isFrame, s.flag});
    }
    // Returns false for a timer already gone, which happens when a one-shot removes itself: Pass
    // has erased its record before calling fire.
    bool Remove(int index) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].index != index) continue;
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        return false;
    }
    void RemoveFlag(const std::string& flag) {
        std::erase_if(list, [&](const Record& r) { return r.flag == flag; });
    }
    // The callback may change the list in the middle of the walk, and the effects are part of the
    // reference behaviour. A timer added by a callback lands at the end and is counted down in the
    // same pass, because the size is read again on each step. Removing a record at or before the
    // current position shifts the rest down without moving i, so the next record is skipped until
    // the following pass.
    template <class Fire>
    void Pass(float delta, Fire&& fire) {
        // The index is signed because erasing record 0 takes it to -1 before the increment; an
        // unsigned size comparison would then end the walk early.
        for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(list.size()); ++i) {
            Record& t = list[static_cast<std::size_t>(i)];
            t.current -= t.isFrame ? 1.0f : delta;
            if (t.current > 0) continue;
            // Only reaching exactly 0 ends a timer. A loop count of 3 gives three firings, while
            // one that starts at 0 or -1 moves further below zero and repeats without end.
            --t.loopCount;
            // Restarting from the full target drops any overshoot: a count of 0.125 passed with
            // delta 1 fires once and begins again at 0.125. A target of 0 or less fires on each
            // visit, even with delta 0.
            t.current = t.target;
            // Copied out because the erase below, and changes made by the callback, can leave the
            // reference t pointing at another record or at nothing.
            const int index = t.index;
            if (t.loopCount == 0) {
                list.erase(list.begin() + i);
                --i;
            }
            // Called after the record is fully updated, so an exception leaves a consistent list;
            // the records behind it are simply not counted down in that pass.
            fire(index);
        }
    }
};

// Runs one random scenario on the model and on a queue and returns both firing logs.
struct Scenario {
    std::vector<Script> scripts;  // grows as callbacks make timers
    std::mt19937 random;
    explicit Scenario(unsigned seed) : random(seed) {}

    Script Make() {
        Script s;
        std::uniform_int_distribution<int> pick(0, 99);
        s.isFrame = pick(random) < 40;
        // Multiples of 1/8 keep every float count-down exact, so both sides agree to the bit.
        s.count = static_cast<float>(std::uniform_int_distribution<int>(-1, 16)(random)) /
                  (s.isFrame ? 2.0f : 8.0f);
        // Half the timers fire once, 30% three times, and the remaining 20% repeat without end
        // through 0 or -1.
        const int loops = pick(random);
        s.loopCount = loops < 50 ? 1 : loops < 80 ? 3 : loops < 90 ? 0 : -1;
        // One draw picks at most one action, so the ranges must not overlap: 0-14 removes another,
        // 15-24 itself, 25-39 adds one or two, 40 throws, 41-42 removes by flag. The other 57
        // values do nothing special.
        const int action = pick(random);
        // The range reaches past the timers made so far, so a script may name itself or one made
        // later. Children are drawn when scripts holds 24 entries, giving them targets 0 to 28.
        if (action < 15)
            s.removeOther =
                std::uniform_int_distribution<int>(0, static_cast<int>(scripts.size()) + 4)(random);
        s.removeSelf = action >= 15 && action < 25;
        s.addCount = action >= 25 && action < 40 ? 1 + pick(random) % 2 : 0;
        s.throws = action == 40;
        s.removeFlag = action == 41 || action == 42;
        if (pick(random) < 20) s.flag = "f";
        return s;
    }
};

TEST(TimerQueueTest, PassesMatchTheListWalkInRandomScenarios) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        Scenario scenario(seed);
        constexpr int kInitial = 24;
        for (int i = 0; i < kInitial; ++i)
            scenario.scripts.push_back(scenario.Make());
        // Children made by callbacks: drawn up front so both sides make the same ones.
        std::vector<Script> children;
        for (int i = 0; i < 400; ++i)
            children.push_back(scenario.Make());

        ListModel model;
        std::vector<std::string> modelLog;
        std::size_t modelChildren = 0;
        std::uint32_t nextId = 1;
        TimerQueue queue([&] { return nextId++; });
        std::vector<std::string> queueLog;
        std::size_t queueChildren = 0;
        std::vector<std::int64_t> ids;  // queue id of each timer, by the index it was made at

        // Indices 0 to 23 are the initial timers and 24 to 423 the children. The fire functions
        // hold references into this vector, so it must not grow once the passes begin.
        std::vector<Script> all = scenario.scripts;
        all.insert(all.end(), children.begin(), children.end());

        // One side's effect of a callback; the model and the queue get the same sequence.
        int pass = 0;
        std::function<void(int)> queueFire;
        auto queueAdd = [&](int index) {
            const Script& s = all[static_cast<std::size_t>(index)];
            if (ids.size() <= static_cast<std::size_t>(index))
                ids.resize(static_cast<std::size_t>(index) + 1, -1);
            // The callback refers to queueFire by reference, since that function is assigned only
            // after this lambda is written.
            ids[static_cast<std::size_t>(index)] = queue.Add(
                s.count, [&queueFire, index] { queueFire(index); }, s.loopCount, s.isFrame, s.flag);
        };
        queueFire = [&](int index) {
            const Script& s = all[static_cast<std::size_t>(index)];
            queueLog.push_back(std::to_string(pass) + ":" + std::to_string(index));
            // Timers are made in index order, so an index below ids.size() has been made. Its id
            // may belong to a timer already gone, matching a failed Remove in the model.
            if (s.removeOther >= 0 && static_cast<std::size_t>(s.removeOther) < ids.size())
                queue.Remove(ids[static_cast<std::size_t>(s.removeOther)]);
            if (s.removeSelf) queue.Remove(ids[static_cast<std::size_t>(index)]);
            if (s.removeFlag) queue.RemoveByFlag("f");
            for (int c = 0; c < s.addCount && queueChildren < children.size(); ++c)
                queueAdd(kInitial + static_cast<int>(queueChildren++));
            // Thrown last so that the removals and additions above have already happened on both
            // sides.
            if (s.throws) throw std::runtime_error("callback failed");
        };
        std::vector<bool> modelMade(all.size(), false);
        std::function<void(int)> modelFire = [&](int index) {
            const Script& s = all[static_cast<std::size_t>(index)];
            modelLog.push_back(std::to_string(pass) + ":" + std::to_string(index));
            if (s.removeOther >= 0 && static_cast<std::size_t>(s.removeOther) < all.size() &&
                modelMade[static_cast<std::size_t>(s.removeOther)])
                model.Remove(s.removeOther);
            if (s.removeSelf) model.Remove(index);
            if (s.removeFlag) model.RemoveFlag("f");
            for (int c = 0; c < s.addCount && modelChildren < children.size(); ++c) {
                const int child = kInitial + static_cast<int>(modelChildren++);
                modelMade[static_cast<std::size_t>(child)] = true;
                model.Add(child, all[static_cast<std::size_t>(child)]);
            }
            if (s.throws) throw std::runtime_error("callback failed");
        };
        for (int i = 0; i < kInitial; ++i) {
            modelMade[static_cast<std::size_t>(i)] = true;
            model.Add(i, all[static_cast<std::size_t>(i)]);
            queueAdd(i);
        }
        const float deltas[] = {0.125f, 0.25f, 0.0f, 0.5f, 1.0f};
        for (pass = 1; pass <= 40; ++pass) {
            // Stepping by 7 modulo 5 visits all five deltas in any five consecutive passes. Seed 1
            // starts with 8 % 5 = 3, so 0.5, then 0.125, 0, 1 and 0.25.
            const float delta = deltas[static_cast<std::size_t>(pass * 7 + static_cast<int>(seed)) % 5];
            bool modelThrew = false;
            bool queueThrew = false;
            try {
                model.Pass(delta, modelFire);
            } catch (const std::runtime_error&) {
                modelThrew = true;
            }
            try {
                queue.Pass(delta);
            } catch (const std::runtime_error&) {
                queueThrew = true;
            }
            // These assertions end the test at the first divergence, as later passes would only
            // repeat its consequences.
            ASSERT_EQ(queueThrew, modelThrew) << "seed " << seed << " pass " << pass;
            ASSERT_EQ(queueLog, modelLog) << "seed " << seed << " pass " << pass;
            ASSERT_EQ(queue.Count(), model.list.size()) << "seed " << seed << " pass " << pass;
        }
        // The diagnostics view: the live timers in the order added, with what is left of each.
        const auto views = queue.Snapshot();
        ASSERT_EQ(views.size(), model.list.size()) << "seed " << seed;
        for (std::size_t i = 0; i < views.size(); ++i) {
            const auto& r = model.list[i];
            EXPECT_EQ(views[i].guid, ids[static_cast<std::size_t>(r.index)]) << "seed " << seed;
            // Endless timers are compared too, so the queue has to keep counting below zero as the
            // model does.
            EXPECT_EQ(views[i].loopCount, r.loopCount) << "seed " << seed;
            EXPECT_FLOAT_EQ(views[i].current, r.current) << "seed " << seed << " timer " << r.index;
        }
    }
}

// Ids stay unique among live timers even when the source repeats itself.
TEST(TimerQueueTest, ARepeatedIdIsDrawnAgainWhileItIsLive) {
    // The first Add takes 7, the second rejects two more 7s and takes 9, and the third gets the
    // last 7 after the first timer is removed.
    const std::uint32_t sequence[] = {7, 7, 7, 9, 7};
    std::size_t next = 0;
    TimerQueue queue([&] { return sequence[next++ % 5]; });
    const auto a = queue.Add(1, nullptr, 1, false, std::nullopt);
    const auto b = queue.Add(1, nullptr, 1, false, std::nullopt);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 9);
    EXPECT_TRUE(queue.Remove(a));
    EXPECT_FALSE(queue.Remove(a));
    EXPECT_EQ(queue.Add(1, nullptr, 1, false, std::nullopt), 7);  // free again once gone
}

// Many cancellations keep the structures bounded and the survivors firing on time.
TEST(TimerQueueTest, CancellingMostTimersLeavesTheRestOnTime) {
    std::uint32_t nextId = 1;
    TimerQueue queue([&] { return nextId++; });
    std::vector<std::int64_t> ids;
    std::vector<int> fired;
    for (int i = 0; i < 5000; ++i)
        ids.push_back(queue.Add(
            static_cast<float>(1 + i % 4), [&fired, i] { fired.push_back(i); }, 1, false, std::nullopt));
    for (int i = 0; i < 5000; ++i) {
        if (i % 100 != 0) {
            EXPECT_TRUE(queue.Remove(ids[static_cast<std::size_t>(i)]));
        }
    }
    EXPECT_EQ(queue.Count(), 50u);
    for (int pass = 1; pass <= 4; ++pass) {
        fired.clear();
        queue.Pass(1);
        std::vector<int> expected;
        // Survivors are multiples of 100, hence of 4, so each has count 1. Pass 1 expects all 50
        // in the order added, and passes 2 to 4 expect none.
        for (int i = 0; i < 5000; i += 100) {
            if (1 + i % 4 == pass) expected.push_back(i);
        }
        EXPECT_EQ(fired, expected) << "pass " << pass;
    }
    EXPECT_EQ(queue.Count(), 0u);
}

}  // namespace
