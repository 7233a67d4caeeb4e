/*
 * Pins down three text helpers by input and expected output: looking up a key in a query string,
 * splitting at a separator and filling a template. None of them reports an error for missing
 * parts; an absent key, separator or argument leaves an empty string in its place.
 */
#include "base/query_string.h"
#include "base/text_format.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

struct ParamCase {
    const char* text;
    const char* key;
    const char* expected;
};

// The key is found as plain text, so xzoneid=5 answers for zoneid, and the first match wins. Case
// is ignored at the start of the text but not further on: NoUpdate=1 is found alone and missed
// after a=1&.
TEST(GetParam, FollowsTheLaunchersSearchRule) {
    const ParamCase cases[] = {
        {"noupdate=1&startani=1", "startani", "1"},
        {"noupdate=1&startani=1", "autorun", ""},
        {"k=a=b&c=d", "k", "a=b"},
        {"noupdate=&x=1", "noupdate", ""},
        {"http://h/fennic_gameboot.php?zoneid=12&sign=abc", "zoneid", "12"},
        {"http://h/fennic_gameboot.php?sign=abc&zoneid=12", "zoneid", "12"},
        {"xzoneid=5", "zoneid", "5"},
        {"NoUpdate=1", "noupdate", "1"},
        {"a=1&NoUpdate=1", "noupdate", ""},
        {"zoneid", "zoneid", ""},
        {"zoneid=1&zoneid=2", "zoneid", "1"},
        {"noupdate=true", "noupdate", "true"},
        {"", "noupdate", ""},
        {"pid=1&qid=2&thisdomain=x.y", "thisdomain", "x.y"},
        {"screen=1024%20768", "screen", "1024%20768"},
    };
    for (const ParamCase& c : cases)
        EXPECT_EQ(GetParam(c.text, c.key), c.expected) << c.text << " / " << c.key;
}

TEST(SplitAt, SplitsAtTheFirstSeparator) {
    EXPECT_EQ(SplitAt("1024*768", "*"), std::make_pair(std::string("1024"), std::string("768")));
    // Without a separator the whole text becomes the right part and the left part stays empty.
    EXPECT_EQ(SplitAt("full", "*"), std::make_pair(std::string(), std::string("full")));
    EXPECT_EQ(SplitAt("1*2*3", "*"), std::make_pair(std::string("1"), std::string("2*3")));
    EXPECT_EQ(SplitAt("*", "*"), std::make_pair(std::string(), std::string()));
    // The right part skips exactly one character, also for a longer separator.
    EXPECT_EQ(SplitAt("a::b", "::"), std::make_pair(std::string("a"), std::string(":b")));
}

TEST(FormatText, SubstitutesInOrderAndKeepsArgumentsAsData) {
    EXPECT_EQ(FormatText("%s-星砂录-%%s区", {"苇舟"}), "苇舟-星砂录-%s区");
    // One pass turns %%s into %s, so a template can be filled in two steps, here the name first
    // and the 3 second.
    EXPECT_EQ(FormatText(FormatText("%s-星砂录-%%s区", {"苇舟"}), {"3"}), "苇舟-星砂录-3区");
    EXPECT_EQ(FormatText("size:%d,%d", {"10", "-2"}), "size:10,-2");
    // Inserted text is not scanned again, so the placeholders inside the argument come out
    // unchanged.
    EXPECT_EQ(FormatText("a%sb", {"%s%d%%"}), "a%s%d%%b");
    EXPECT_EQ(FormatText("%s and %s", {"one"}), "one and ");
    EXPECT_EQ(FormatText("100%", {}), "100%");
    EXPECT_EQ(FormatText("%x%", {}), "%x%");
}

} // namespace
} // namespace quorvane
