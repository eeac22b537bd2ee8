/*
 * Checks the table parser from the bottom up: text to lines, a line to cells, and the whole table
 * to one phrase map per language. Parse takes the first line as the header, with the key column
 * first and a language name over each further column. It reports the first problem as text in the
 * result instead of throwing, and keeps the languages completed up to then.
 */
#include "content/LocalizationTable.h"

#include <gtest/gtest.h>

namespace {
using Core::LanguageType;
using Core::LocalizationTable;

TEST(LocalizationTableTest, ReadLinesAcceptsEveryLineBreak) {
    using Lines = std::vector<std::string>;
    // "\r\n" must count as one break, otherwise an empty line would appear between "b" and "c".
    EXPECT_EQ(LocalizationTable::ReadLines("a\nb\r\nc\rd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(LocalizationTable::ReadLines("a\r\n"), (Lines{"a"}));  // a final break adds no line
    EXPECT_EQ(LocalizationTable::ReadLines("a\n\nb"), (Lines{"a", "", "b"}));
    // Two breaks, "\n" and then "\r\n", so exactly one empty line lies between them.
    EXPECT_EQ(LocalizationTable::ReadLines("a\n\r\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(LocalizationTable::ReadLines(""), Lines{});
}

TEST(LocalizationTableTest, QuotedCommasStayInTheCell) {
    using Cells = std::vector<std::string>;
    // The cases follow one rule: a comma splits when an even number of quotes comes after it. In
    // a,"b,c the first comma has one quote after it and stays, the second has none and splits.
    // Quotes are kept in the cells, and an empty line is one empty cell, not zero cells.
    struct Case {
        std::string line;
        Cells cells;
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"k,\"x, y\",z", {"k", "\"x, y\"", "z"}},
        {"\"a,b\",\"c,d\"", {"\"a,b\"", "\"c,d\""}},
        {"a,,", {"a", "", ""}},
        {" a , b", {" a ", " b"}},  // nothing trimmed
        {"say \"\"hi\"\",x", {"say \"\"hi\"\"", "x"}},
        {"a,\"b,c", {"a,\"b", "c"}},  // an odd quote count after the first comma: no split there
        {"", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalizationTable::SplitCells(c.line), c.cells) << c.line;
}

TEST(LocalizationTableTest, ParsesEveryLanguageColumn) {
    const auto result = LocalizationTable::Parse(
        "Key,Chinese,English\r\n确定,确定,OK\r\n取消,取消,\"Cancel, now\"\r\n你好{0},你好{0},Hello {0}\r\n");
    EXPECT_EQ(result.error, "");
    // Three columns give two maps, since the key column is not a language.
    ASSERT_EQ(result.phrases.size(), 2u);
    const auto& english = result.phrases.at(LanguageType::English);
    EXPECT_EQ(english.size(), 3u);
    EXPECT_EQ(english.at("确定"), "OK");
    // The quotes protect the comma but are not removed, so they are part of the stored phrase.
    EXPECT_EQ(english.at("取消"), "\"Cancel, now\"");
    EXPECT_EQ(result.phrases.at(LanguageType::Chinese).at("你好{0}"), "你好{0}");
}

TEST(LocalizationTableTest, ErrorsStopReadingKeepingCompletedLanguages) {
    struct Case {
        const char* name;
        std::string content;
        std::size_t languagesKept;
        std::string errorPart;
    } cases[] = {
        {"EmptyLine", "Key,English\na,A\n\nb,B", 0, "line 3 is empty"},
        // A short line fails in the first column it lacks: the columns before it complete.
        {"ShortLine", "Key,Chinese,English\na,A,B\nb,B", 1, "line 3 has 2 cells"},
        {"QuotedCommaMakesLineShort", "Key,Chinese,English\na,\"A,B\"", 1, "fewer than the header"},
        {"KeyOnlyLine", "Key,Chinese,English\na,A,B\nb", 0, "line 3 has 1 cells"},
        {"ShortestLineDecides", "Key,Chinese,English\na,A\nb", 0, "line 3 has 1 cells"},
        {"EarlierShortLineBeforeRepeatedKey", "Key,Chinese,English\na,A\na,B,C", 0, "repeats the key"},
        {"KeyOnlyLineBeforeRepeatedKey", "Key,Chinese,English\na\na,B,C", 0, "line 2 has 1 cells"},
        {"RepeatedKey", "Key,English\na,A\na,B", 0, "repeats the key \"a\""},
        {"BadFirstLanguage", "Key,english\na,A", 0, "\"english\" is not a language name"},
        {"BadSecondLanguage", "Key,English,French\na,A,B", 1, "\"French\" is not a language name"},
        {"RepeatedLanguage", "Key,English,English\na,A,B", 1, "repeats the language"},
        {"EmptyHeader", "\na,A", 0, "line 1 is empty"},
    };
    for (const auto& c : cases) {
        const auto result = LocalizationTable::Parse(c.content);
        EXPECT_EQ(result.phrases.size(), c.languagesKept) << c.name;
        EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << c.name << ": " << result.error;
    }
}

TEST(LocalizationTableTest, EmptyTableHasNoLanguagesAndNoError) {
    // No text means no header line and is accepted, unlike a header line that exists but is empty.
    const auto result = LocalizationTable::Parse("");
    EXPECT_TRUE(result.phrases.empty());
    EXPECT_EQ(result.error, "");
    const auto headerOnly = LocalizationTable::Parse("Key,English\n");
    // at() throws for an absent language, so this also proves that a header without data lines
    // still registers English.
    EXPECT_EQ(headerOnly.phrases.at(LanguageType::English).size(), 0u);
}

}  // namespace
