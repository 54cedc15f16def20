/*
 * Tests how assertion reports are built and handled: the text names only the parts that are given,
 * a reported assertion is logged once as a debug-group error and also written to stderr, and a
 * fatal report prints its text, raises SIGABRT and then ends the process.
 */
#include "logging/assertion_report.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include "tests/death_test_style.h"
#include "tests/logging/capturing_target.h"

namespace Zarn::Logging {
namespace {

using Testing::LoggerTest;
using Testing::RecordingTarget;

// A part appears only when it is non-empty, or for the line when it is non-zero. A lone file is
// followed by a single newline, and the description always comes after a blank gap.
TEST(AssertionText, PartsAppearOnlyWhenGiven) {
    struct Case {
        const char* expression;
        const char* description;
        const char* file;
        int line;
        const char* function;
        const char* expected;
    };
    const Case cases[] = {
        {"x > 0", "must be positive", "a.cpp", 12, "Run",
         "Assertion failed!\n\nFile: a.cpp\nLine: 12\n\nFunction: Run\n\nExpression: x > 0\n\n"
         "Description: must be positive"},
        {"ALE-EECF0606", "", "", 0, "", "Assertion failed!\n\nExpression: ALE-EECF0606"},
        {"", "", "a.cpp", 0, "", "Assertion failed!\n\nFile: a.cpp\n"},
        {"", "", "", 7, "Run", "Assertion failed!\n\nLine: 7\n\nFunction: Run\n\n"},
        {"", "why", "", 0, "", "Assertion failed!\n\n\n\nDescription: why"},
        {"", "", "", 0, "", "Assertion failed!\n\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AssertionText(c.expression, c.description, c.file, c.line, c.function), c.expected);
}

TEST_F(LoggerTest, AssertionIsLoggedAsADebugErrorVerbatim) {
    RecordingTarget target;
    target.Register();
    testing::internal::CaptureStderr();
    // The text contains printf-like sequences, and it must be logged exactly as given rather than
    // used as a format string.
    ReportAssertion("100% %d", "", "f.cpp", 3, "");
    std::string stderrText = testing::internal::GetCapturedStderr();

    auto records = target.Records();
    ASSERT_EQ(records.size(), 1u);
    const auto& record = records[0];
    EXPECT_EQ(record.level, kLevelError);
    EXPECT_EQ(record.groups, kGroupDbg);
    EXPECT_EQ(record.message, "Assertion failed!\n\nFile: f.cpp\nLine: 3\n\nExpression: 100% %d");
    EXPECT_NE(stderrText.find(" ERROR| Assertion failed!"), std::string::npos);
    // The logger counts the error, so the count after this one report is 1.
    EXPECT_EQ(Logger::Instance().ErrorCount(), 1u);
}

TEST(ReportFatal, ReportsTheCodeAndEndsTheProcess) {
    ::Zarn::Testing::UseThreadSafeDeathTestsWherePossible();
    EXPECT_DEATH(ReportFatal("ALE-EECF0606", "incompatible host"),
                 "Expression: ALE-EECF0606\n\nDescription: incompatible host");
}

extern "C" void NoteAbortSignal(int) {
    // The output is flushed at once so that the marker appears after the report in the expected
    // output.
    std::fputs("host's SIGABRT handler ran\n", stderr);
    std::fflush(stderr);
}

// A host records the fault from its SIGABRT handler, so the signal comes after the report; the
// process then ends as abort() ends it, which on Windows is status 3 without the runtime's dialog.
TEST(ReportFatal, RaisesSigabrtForTheHostsHandlerThenEndsAsAbortDoes) {
    ::Zarn::Testing::UseThreadSafeDeathTestsWherePossible();
    EXPECT_EXIT(
        {
            std::signal(SIGABRT, NoteAbortSignal);
            ReportFatal("ALE-6D828C10");
        },
        ::Zarn::Testing::EndedAsAbortEnds(), "Expression: ALE-6D828C10\nhost's SIGABRT handler ran");
}

}  // namespace
}  // namespace Zarn::Logging
