/*
 * Exercises the logger singleton end to end. The tests cover which records reach the built-in
 * standard-error, debugger and standard-output targets, and how the logger's own filter combines
 * with each target's filter. They also cover warning and error counts, group slots, the function
 * table that targets are driven through, registration order, removal on destruction, the host log
 * hook, and whether lines stay whole under threads. The test targets register with
 * Logger::Instance(), and the fixture resets it around each test, so registrations, groups and
 * filters never carry over from one test to the next.
 */
#include "logging/logger.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "tests/logging/capturing_target.h"

namespace Zarn::Logging {
namespace {

using Testing::CapturingTarget;
using Testing::LoggerTest;
using Testing::RecordingTarget;

// The prefix that the standard-error target puts on its lines by default: the program name, then
// the calling thread's id in parentheses, then a colon and a space.
std::string StdErrPrefix() {
    const std::string thread = Testing::ExpectedThreadText();
    return std::string(Testing::kProgramName) + "(" + thread + "): ";
}

TEST_F(LoggerTest, DefaultRoutingToTheBuiltInTargets) {
    struct Case {
        std::int32_t level;
        GroupMask groups;
        const char* stdErrLine;  // null when standard error gets nothing
        bool debuggerWants;
    };
    // The cases read off the default settings. A record that carries a disabled group is refused
    // even when another of its groups is enabled, and records dropped by the logger's own filter
    // reach no target at all.
    const Case cases[] = {
        {kLevelWarn, kGroupDbg, "  WARN| message\n", true},
        {kLevelWarn, 0, "  WARN| message\n", true},
        {kLevelError, kGroupGen, nullptr, false},
        {kLevelAlways, kGroupDbg | kGroupGen, nullptr, true},  // disabled beats enabled
        {kLevelAlways, kGroupNet, nullptr, false},
        {kLevelAlways, kGroupDbg | kGroupXtr, nullptr, false},  // dropped by the logger
        {kLevelOkay, kGroupDbg, nullptr, false},                // below the logger's minimum
    };
    Logger& logger = Logger::Instance();
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        Log(c.level, c.groups, "%s", "message");
        std::string captured = testing::internal::GetCapturedStderr();
        EXPECT_EQ(captured, c.stdErrLine ? StdErrPrefix() + c.stdErrLine : "") << c.level << "/" << c.groups;
        // The debugger's text cannot be captured here, so the test checks that both the logger's
        // filter and the debugger target's filter would pass the record.
        EXPECT_EQ(logger.Accepts(c.level, c.groups) && logger.DebuggerTarget().Accepts(c.level, c.groups),
                  c.debuggerWants)
            << c.level << "/" << c.groups;
    }
}

TEST_F(LoggerTest, StartsWithStdErrAndDebuggerRegisteredAndStdOutAvailable) {
    Logger& logger = Logger::Instance();
    // The list order is the registration order. The standard-output target exists from the start
    // but joins the list only when it is registered.
    std::vector<LogTarget*> expected = {&logger.StdErrTarget(), &logger.DebuggerTarget()};
    EXPECT_EQ(logger.Targets(), expected);
    EXPECT_EQ(logger.FindTarget("StdOutLogTarget"), nullptr);

    ASSERT_TRUE(logger.StdOutTarget().Register());
    EXPECT_EQ(logger.FindTarget("StdOutLogTarget"), &logger.StdOutTarget());
    testing::internal::CaptureStdout();
    // The captured output holds only the GEN message and a line feed, so the standard-output
    // target takes GEN but not DBG and writes the message with no prefix.
    Log(kLevelWarn, kGroupGen, "general %d", 1);
    Log(kLevelWarn, kGroupDbg, "debug %d", 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "general 1\n");
}

TEST_F(LoggerTest, LoggerFilterMutesLevelsAndGroups) {
    RecordingTarget target;
    ASSERT_TRUE(target.Register());
    Logger& logger = Logger::Instance();

    // Muting drops even ALWAYS. SetDisabledGroups replaces the logger's whole disabled set, which
    // is why XTR, dropped by default, passes once NET alone is disabled.
    logger.SetMuted(true);
    Log(kLevelAlways, 0, "muted");
    logger.SetMuted(false);
    logger.SetMinimumLevel(kLevelError);
    Log(kLevelWarn, 0, "below the minimum");
    Log(kLevelError, 0, "at the minimum");
    logger.SetDisabledGroups(kGroupNet);
    Log(kLevelError, kGroupXtr, "XTR enabled again");
    Log(kLevelError, kGroupNet | kGroupDbg, "NET disabled");

    std::vector<std::string> messages;
    for (const auto& record : target.Records()) messages.push_back(record.message);
    EXPECT_EQ(messages, (std::vector<std::string>{"at the minimum", "XTR enabled again"}));
}

TEST_F(LoggerTest, TargetFilterOnLevelAndGroups) {
    LogTargetSettings settings;
    settings.minimumLevel = kLevelError;
    settings.enabledGroups = kGroupDbg | kGroupNet;
    settings.disabledGroups = kGroupNet | kGroupMem;
    RecordingTarget target(settings);
    EXPECT_EQ(target.EnabledGroups(), kGroupDbg) << "enabled keeps no disabled bit";
    ASSERT_TRUE(target.Register());

    struct Case {
        std::int32_t level;
        GroupMask groups;
        bool written;
    };
    // A record passes when its level reaches the target's minimum and its groups include an
    // enabled one and no disabled one. A record with no group at all skips both group checks.
    const Case cases[] = {
        {kLevelError, kGroupDbg, true},
        {kLevelError, 0, true},  // no group: group settings do not apply
        {kLevelWarn, kGroupDbg, false},
        {kLevelError, kGroupGen, false},              // not among the enabled
        {kLevelError, kGroupDbg | kGroupMem, false},  // shares a disabled bit
        {kLevelError, kGroupNet, false},
    };
    // Each message encodes its case as level/groups, so the expected list can be rebuilt from the
    // cases marked as written, in the same order.
    for (const Case& c : cases)
        Log(c.level, c.groups, "%d/%llu", c.level, static_cast<unsigned long long>(c.groups));
    std::vector<std::string> expected, written;
    for (const Case& c : cases)
        if (c.written) expected.push_back(std::to_string(c.level) + "/" + std::to_string(c.groups));
    for (const auto& record : target.Records()) written.push_back(record.message);
    EXPECT_EQ(written, expected);
}

TEST_F(LoggerTest, CountsWarningsAndErrorsThatPassTheLoggerFilter) {
    Logger& logger = Logger::Instance();
    logger.SetMuted(true);
    Log(kLevelError, 0, "muted");
    logger.SetMuted(false);
    // Standard error is captured only to keep these warnings off the console.
    testing::internal::CaptureStderr();
    // Counting follows the logger's filter, not the targets: a warning that no target takes still
    // counts. Muted, dropped and below-minimum records do not count, and ALWAYS is neither a
    // warning nor an error, which gives 2 warnings and 1 error.
    Log(kLevelWarn, kGroupGen, "no target takes it, still counted");
    Log(kLevelWarn, kGroupDbg, "warning");
    Log(kLevelError, kGroupDbg, "error");
    Log(kLevelError, kGroupXtr, "dropped by the logger");
    Log(kLevelAlways, kGroupDbg, "neither");
    Log(kLevelOkay, kGroupDbg, "below the minimum");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(logger.WarningCount(), 2u);
    EXPECT_EQ(logger.ErrorCount(), 1u);
}

TEST_F(LoggerTest, MessagesAreCutTo4095Bytes) {
    RecordingTarget target;
    ASSERT_TRUE(target.Register());
    // A 5000-byte argument becomes a 4095-byte message before any target or line format sees it.
    std::string longText(5000, 'x');
    Log(kLevelWarn, kGroupGen, "%s", longText.c_str());
    auto records = target.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, std::string(4095, 'x'));
}

TEST_F(LoggerTest, AddGroupFillsFreeSlotsByThreeLetterName) {
    Logger& logger = Logger::Instance();
    EXPECT_EQ(logger.AddGroup("GEN"), kGroupGen);
    GroupMask local = logger.AddGroup("LOC");
    // After a reset the first free slot is bit 8. Adding a name again, or a name with the same
    // first three characters, returns the existing bit, and an empty name gets no bit (0).
    EXPECT_EQ(local, GroupMask{1} << 8);
    EXPECT_EQ(logger.AddGroup("LOC"), local);
    EXPECT_EQ(logger.AddGroup("LOCAL"), local) << "only the first three characters count";
    EXPECT_EQ(logger.GroupNames(local | kGroupDbg | (GroupMask{1} << 9)), "DBG;LOC;???");
    EXPECT_EQ(logger.AddGroup(""), 0u);

    std::set<GroupMask> bits = {local};
    // Names g9 to g63 fill bits 9 to 63, 55 slots, so together with LOC the set holds 56 distinct
    // bits and nothing is left for NEW.
    for (int i = 9; i < 64; ++i) bits.insert(logger.AddGroup("g" + std::to_string(i)));
    EXPECT_EQ(bits.size(), 56u);
    EXPECT_EQ(logger.AddGroup("NEW"), 0u) << "no free slot left";
    EXPECT_EQ(logger.GroupName(63), "g63");

    // The reset frees the added groups, so bit 8 has no name again.
    logger.ResetToDefaults();
    EXPECT_EQ(logger.GroupName(8), "???");
}

TEST_F(LoggerTest, FunctionTableDrivesRegistrationAndSettings) {
    // The table drives a target through plain function pointers that take the target as their
    // first argument. setGroups takes the enabled set and then the disabled one, and the enabled
    // set drops the disabled PRF bit, as the settings constructor does.
    const LogTargetFunctions& table = LogTarget::Functions();
    CapturingTarget target;
    EXPECT_EQ(table.interfaceVersion(), 1);

    table.setMinimumLevel(&target, kLevelOkay);
    table.setGroups(&target, kGroupTst | kGroupPrf, kGroupPrf);
    EXPECT_EQ(table.getMinimumLevel(&target), kLevelOkay);
    EXPECT_EQ(table.getEnabledGroups(&target), kGroupTst);
    EXPECT_EQ(table.getDisabledGroups(&target), kGroupPrf);
    EXPECT_EQ(table.getLineFormat(&target), "#D| #L| #G| #M");

    // A second registration fails, and so does a second unregistration. The target is therefore
    // written once per Log while it is registered, and not at all afterwards.
    EXPECT_TRUE(table.registerTarget(&target));
    EXPECT_FALSE(table.registerTarget(&target)) << "registered once only";
    EXPECT_TRUE(table.getRegistered(&target));
    Log(kLevelWarn, kGroupTst, "once");
    EXPECT_EQ(target.Lines().size(), 1u);
    EXPECT_TRUE(table.unregisterTarget(&target));
    EXPECT_FALSE(table.unregisterTarget(&target));
    Log(kLevelWarn, kGroupTst, "not registered");
    EXPECT_EQ(target.Lines().size(), 1u);
}

TEST_F(LoggerTest, ConfigureTargetReplacesSettingsAndRegistersOnce) {
    CapturingTarget target;
    // The second call replaces all the settings, the line format included, and does not register
    // the target a second time: one line, formatted by "#M" alone.
    LogTargetSettings settings{kLevelOkay, kGroupTst, 0, "#L|#M"};
    ConfigureTarget(target, settings);
    settings.lineFormat = "#M";
    ConfigureTarget(target, settings);
    Log(kLevelWarn, kGroupTst, "configured");
    EXPECT_EQ(target.Lines(), std::vector<std::string>{"configured\n"});
}

TEST_F(LoggerTest, TargetsAreWrittenInRegistrationOrder) {
    std::vector<std::string> order;
    // Each write records the target's name, so the order of writes across targets can be read
    // back.
    struct Named : LogTarget {
        Named(std::vector<std::string>& order, std::string name) : order(order), name(std::move(name)) {}
        ~Named() override { Detach(); }
        std::string_view ClassName() const override { return "Named"; }
        void WriteLine(std::string_view) override { order.push_back(name); }
        std::vector<std::string>& order;
        std::string name;
    };
    // The targets are built in the reverse of their registration order, so the result shows that
    // registration, not construction, decides the order of writes.
    Named second(order, "second"), first(order, "first");
    first.Register();
    second.Register();
    Log(kLevelWarn, kGroupGen, "x");
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

TEST_F(LoggerTest, DestroyedTargetLeavesTheList) {
    {
        // Detach in the destructor takes the target off the list, so the Log after this block
        // reaches no destroyed object.
        CapturingTarget target;
        target.Register();
    }
    EXPECT_EQ(Logger::Instance().FindTarget("CapturingTarget"), nullptr);
    Log(kLevelWarn, kGroupGen, "no dangling target");
}

// A global, because the host function is a plain function pointer with no context argument; the
// test that uses it clears it first.
std::vector<std::string> hostCalls;

// Formats into 64 bytes, enough for these short messages, and keeps level, groups and text joined
// by '/'.
void RecordHostCall(std::int32_t level, GroupMask groups, const char* format, va_list arguments) {
    char text[64];
    std::vsnprintf(text, sizeof text, format, arguments);
    hostCalls.push_back(std::to_string(level) + "/" + std::to_string(groups) + "/" + text);
}

// The host function sees every call before the logger's filter, even the muted one. It consumes
// the va_list, yet the target still gets the formatted message.
TEST_F(LoggerTest, HostLogFunctionSeesEveryCallFirst) {
    hostCalls.clear();
    RecordingTarget target;
    target.Register();
    InstallHostLogFunction(RecordHostCall);
    Logger::Instance().SetMuted(true);
    Log(kLevelOkay, kGroupXtr, "muted %d", 1);
    Logger::Instance().SetMuted(false);
    Log(kLevelWarn, kGroupGen, "seen %s", "twice");
    EXPECT_EQ(hostCalls, (std::vector<std::string>{"0/4/muted 1", "1/2/seen twice"}));
    auto records = target.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "seen twice") << "the arguments survive the host's use";

    // The reset removes the host function, so the call after it leaves the count at 2.
    Logger::Instance().ResetToDefaults();
    Log(kLevelWarn, kGroupGen, "after reset");
    EXPECT_EQ(hostCalls.size(), 2u);
}

// Writes one character at a time, so lines could only interleave if the base's lock did not hold.
class CharByCharTarget : public LogTarget {
public:
    // An OKAY minimum, TST enabled and a format of "#M" alone make each line exactly the message
    // followed by a line feed.
    CharByCharTarget() : LogTarget(LogTargetSettings{kLevelOkay, kGroupTst, 0, "#M"}) {}
    ~CharByCharTarget() override { Detach(); }
    std::string_view ClassName() const override { return "CharByCharTarget"; }
    std::string text;

protected:
    // Yields every eight characters so that another thread can run while a line is half written.
    void WriteLine(std::string_view line) override {
        for (std::size_t i = 0; i < line.size(); ++i) {
            text += line[i];
            if (i % 8 == 0) std::this_thread::yield();
        }
    }
};

// Each thread alternates between Log and direct writes through the function table, so the target
// base's lock is all that keeps the direct lines whole.
TEST_F(LoggerTest, ConcurrentLinesNeverInterleave) {
    constexpr int kThreads = 8;
    constexpr int kLines = 2000;
    CharByCharTarget target;
    ASSERT_TRUE(target.Register());

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&target, t] {
            // Each thread's payload is 24 copies of its own letter, so a line mixed from two
            // threads would show two letters.
            std::string payload(24, static_cast<char>('a' + t));
            char message[64];
            for (int i = 0; i < kLines; ++i) {
                if (i % 2 == 0) {
                    Log(kLevelWarn, kGroupTst, "%d %05d %s", t, i, payload.c_str());
                    continue;
                }
                // Straight to the target, bypassing the logger's lock.
                std::snprintf(message, sizeof message, "%d %05d %s", t, i, payload.c_str());
                LogRecord record;
                record.level = kLevelWarn;
                record.groups = kGroupTst;
                record.message = message;
                LogTarget::Functions().write(&target, record);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    // Every line must parse as a thread and an index, match exactly what that thread wrote, and be
    // unique: 8 threads times 2000 lines gives 16000 lines and 16000 distinct pairs.
    std::set<std::pair<int, int>> seen;
    std::size_t start = 0;
    int lines = 0;
    while (start < target.text.size()) {
        std::size_t end = target.text.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        std::string line = target.text.substr(start, end - start);
        start = end + 1;
        ++lines;
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        char expected[64];
        std::snprintf(expected, sizeof expected, "%d %05d %s", t, i, std::string(24, 'a' + t).c_str());
        ASSERT_EQ(line, expected);
        seen.insert({t, i});
    }
    EXPECT_EQ(lines, kThreads * kLines);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

}  // namespace
}  // namespace Zarn::Logging
