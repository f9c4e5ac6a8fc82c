// Text from outside as a log line shows it, and the budget of lines an outsider can cause.

#include "platform/core/LogText.h"

#include <gtest/gtest.h>

#include <string>

namespace ic {
namespace {

TEST(LogText, ControlsQuotesAndLengthCannotForgeALineOrDriveTheTerminal) {
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain text", "Reyes", "\"Reyes\""},
        {"a forged line", "Ann\n[error] server down", "\"Ann\\n[error] server down\""},
        {"a screen clear and a colour", "\x1b[2J\x1b[31mred", "\"\\x1b[2J\\x1b[31mred\""},
        {"a bell, a tab and a carriage return", "a\x07\tb\rc", "\"a\\x07\\tb\\rc\""},
        {"quotes and backslashes", "say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
        {"a C1 control",
         "a\xc2\x9b"
         "31m",
         "\"a\\u009b31m\""},
        {"letters beyond ASCII", "J\xc3\xb6rg \xe2\x98\x85", "\"J\xc3\xb6rg \xe2\x98\x85\""},
        {"a byte that starts no character",
         "a\xff"
         "b",
         "\"a\\xffb\""},
        {"a cut character at the end", "ab\xe2\x98", "\"ab\\xe2\\x98\""},
    };
    for (const Case& c : cases) EXPECT_EQ(logText(c.text), c.shown) << c.what;
    const std::string shown = logText(std::string(4095, 'x'), 64);
    EXPECT_EQ(shown, "\"" + std::string(64, 'x') + "\" (cut; 4095 bytes in all)");
    // A character is never cut in two.
    EXPECT_EQ(logText("\xe2\x98\x85\xe2\x98\x85", 4), "\"\xe2\x98\x85\xe2\x98\x85\"");
}

TEST(LineBudget, AFewLinesAtOnceThenOneEverySoOftenAndTheRestCounted) {
    LineBudget budget(5, 0.1);
    int written = 0;
    for (int i = 0; i < 100; ++i) written += budget.take(0.0);
    EXPECT_EQ(written, 5);
    EXPECT_EQ(budget.leftOut(), 95u);
    EXPECT_FALSE(budget.take(9.0));  // 0.9 of a line earned
    EXPECT_TRUE(budget.take(10.5));  // the next one
    EXPECT_EQ(budget.takeLeftOut(), 96u);
    EXPECT_EQ(budget.takeLeftOut(), 0u);
    EXPECT_EQ(withLeftOut("line", 0), "line");
    EXPECT_EQ(withLeftOut("line", 96), "line (96 similar lines before this one not logged)");
    // A long quiet earns back no more than the burst.
    written = 0;
    for (int i = 0; i < 20; ++i) written += budget.take(1000.0);
    EXPECT_EQ(written, 5);
}

}  // namespace
}  // namespace ic
