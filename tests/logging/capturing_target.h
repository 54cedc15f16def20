// Test targets that keep what the logger hands them, and a fixture that gives every test a logger in
// its start-up state.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <iomanip>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "logging/log_target.h"
#include "logging/logger.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace Zarn::Logging::Testing {

// The program name the logger puts in its lines: the file name of the test executable, which on
// Windows keeps its ".exe".
#ifdef _WIN32
inline constexpr const char* kProgramName = "logging_tests.exe";
#else
inline constexpr const char* kProgramName = "logging_tests";
#endif

// The calling thread's id as the logger's "#T" writes it, made here independently of the code under
// test: on Windows as the system runtime's "%p" prints it, upper-case hex padded to the pointer's
// width; elsewhere the C library's "%p".
inline std::string ExpectedThreadText() {
#ifdef _WIN32
    std::ostringstream text;
    text << std::uppercase << std::hex << std::setfill('0') << std::setw(2 * sizeof(void*))
         << GetCurrentThreadId();
    return text.str();
#else
    char text[32];
    std::snprintf(text, sizeof text, "%p", reinterpret_cast<void*>(pthread_self()));
    return text;
#endif
}

// Keeps each formatted line.
class CapturingTarget : public LogTarget {
public:
    explicit CapturingTarget(const LogTargetSettings& settings = {}) : LogTarget(settings) {}
    ~CapturingTarget() override { Detach(); }

    std::string_view ClassName() const override { return "CapturingTarget"; }

    std::vector<std::string> Lines() const {
        std::lock_guard lock(Lock());
        return lines_;
    }

protected:
    void WriteLine(std::string_view line) override { lines_.emplace_back(line); }

private:
    std::vector<std::string> lines_;
};

struct KeptRecord {
    std::int32_t level;
    GroupMask groups;
    std::string message;
};

// Keeps the records themselves, before any line format.
class RecordingTarget : public LogTarget {
public:
    explicit RecordingTarget(const LogTargetSettings& settings = {}) : LogTarget(settings) {}
    ~RecordingTarget() override { Detach(); }

    std::string_view ClassName() const override { return "RecordingTarget"; }

    std::vector<KeptRecord> Records() const {
        std::lock_guard lock(Lock());
        return records_;
    }

protected:
    void Output(const LogRecord& record) override {
        records_.push_back({record.level, record.groups, std::string(record.message)});
    }

private:
    std::vector<KeptRecord> records_;
};

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { Logger::Instance().ResetToDefaults(); }
    void TearDown() override { Logger::Instance().ResetToDefaults(); }
};

}  // namespace Zarn::Logging::Testing
