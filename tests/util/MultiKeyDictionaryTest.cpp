#include "util/MultiKeyDictionary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MultiKeyDictionaryTest, IndexingCreatesInnerMapAndContainsKeyDoesNot) {
    Core::MultiKeyDictionary<std::string, int, std::string> map;
    EXPECT_FALSE(map.ContainsKey("a", 1));
    EXPECT_TRUE(map.empty());  // the query did not create an inner map
    map["a"][1] = "one";
    EXPECT_TRUE(map.ContainsKey("a", 1));
    EXPECT_FALSE(map.ContainsKey("a", 2));
    EXPECT_TRUE(map["b"].empty());  // indexing a missing key stores an empty inner map
    EXPECT_TRUE(map.ContainsKey("b"));
    EXPECT_EQ(map.size(), 2u);
}

}  // namespace
