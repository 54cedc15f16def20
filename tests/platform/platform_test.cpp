// The operating-system services, on the system the tests run on: under Wine for the Windows
// builds, where each service is the Windows one (critical sections, the performance counter, the
// module file name, debugger output, event tracing from Advapi32.dll, the system's random source).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/debugger.h"
#include "platform/event_tracing.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/mutex.h"
#include "platform/process.h"
#include "platform/random.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which they rely on.
#include <aclapi.h>
#include <io.h>
#include <sddl.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Zarn::Platform {
namespace {

TEST(FileNamePart, TakesWhatFollowsTheLastSeparator) {
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {R"(C:\Games\Client\Host.exe)", "Host.exe"},
        {"/usr/bin/mox-host", "mox-host"},
        {R"(C:\mixed/dir\name.exe)", "name.exe"},
        {"plain", "plain"},
        {"trailing/", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FileNamePart(c.path), c.expected) << c.path;
}

// The executable's own full path; on Windows the module file name keeps its ".exe".
TEST(ProgramFilePath, NamesThisTestExecutable) {
    const std::string path = ProgramFilePath();
#ifdef _WIN32
    EXPECT_EQ(FileNamePart(path), "platform_tests.exe");
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(path.substr(1, 2), ":\\") << path;
#else
    EXPECT_EQ(FileNamePart(path), "platform_tests");
    EXPECT_EQ(path.front(), '/');
#endif
}

TEST(Mutex, IsRecursiveLikeACriticalSection) {
    Mutex mutex;
    std::lock_guard outer(mutex);
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
    bool otherThreadGotIt = true;
    std::thread([&] { otherThreadGotIt = mutex.try_lock(); }).join();
    EXPECT_FALSE(otherThreadGotIt);
}

TEST(Mutex, ExcludesOtherThreads) {
    Mutex mutex;
    std::uint64_t count = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                std::lock_guard lock(mutex);
                const std::uint64_t seen = count;
                std::this_thread::yield();
                count = seen + 1;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(count, 80000u);
}

TEST(Clock, LocalTimeFieldsAreInRange) {
    LocalTime now = CurrentLocalTime();
    EXPECT_GE(now.year, 2020);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    EXPECT_TRUE(now.day >= 1 && now.day <= 31);
    EXPECT_TRUE(now.hour >= 0 && now.hour <= 23);
    EXPECT_TRUE(now.minute >= 0 && now.minute <= 59);
    EXPECT_TRUE(now.second >= 0 && now.second <= 60);
    EXPECT_TRUE(now.millisecond >= 0 && now.millisecond <= 999);
}

// The counter's ticks and its frequency agree with the time that passed.
TEST(Clock, PerformanceCounterTicksAtItsFrequency) {
    const std::int64_t frequency = PerformanceFrequency();
    const std::int64_t start = PerformanceCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double seconds = static_cast<double>(PerformanceCounter() - start) / static_cast<double>(frequency);
    EXPECT_GE(seconds, 0.09);
    EXPECT_LT(seconds, 10.0);
}

TEST(Clock, PerformanceCounterNeverGoesBack) {
    EXPECT_GT(PerformanceFrequency(), 0);
    std::int64_t previous = PerformanceCounter();
    for (int i = 0; i < 1000; ++i) {
        std::int64_t next = PerformanceCounter();
        EXPECT_GE(next, previous);
        previous = next;
    }
}

TEST(ThreadId, DiffersBetweenLiveThreads) {
    std::uintptr_t mine = CurrentThreadId();
    std::uintptr_t other = 0;
    std::thread([&] { other = CurrentThreadId(); }).join();
    EXPECT_NE(mine, other);
    EXPECT_EQ(mine, CurrentThreadId());
}

// Log lines carry thread ids as the system runtime's "%p" writes them, which MinGW's printf does not.
TEST(ThreadIdText, PrintsAsTheSystemRuntimesPointerFormat) {
    struct Case {
        std::uintptr_t id;
        const char* expected;
    };
#if defined(_WIN32) && !defined(_WIN64)
    const Case cases[] = {
        {0x1D8, "000001D8"}, {0xABCDEF, "00ABCDEF"}, {0xFFFFFFFF, "FFFFFFFF"}, {0x10, "00000010"}};
#elif defined(_WIN32)
    const Case cases[] = {{0x1D8, "00000000000001D8"},
                          {0xABCDEF, "0000000000ABCDEF"},
                          {0xFFFFFFFFFFFFFFFF, "FFFFFFFFFFFFFFFF"},
                          {0x10, "0000000000000010"}};
#else
    const Case cases[] = {{0x1D8, "0x1d8"}, {0xABCDEF, "0xabcdef"}, {0x10, "0x10"}};
#endif
    for (const Case& row : cases) EXPECT_EQ(ThreadIdText(row.id), row.expected) << row.expected;
}

TEST(FillSecureRandom, GivesDifferentBytesEachTime) {
    std::array<unsigned char, 32> first{};
    std::array<unsigned char, 32> second{};
    ASSERT_TRUE(FillSecureRandom(first.data(), first.size()));
    ASSERT_TRUE(FillSecureRandom(second.data(), second.size()));
    EXPECT_NE(first, second);
    EXPECT_NE(first, (std::array<unsigned char, 32>{}));
    EXPECT_TRUE(FillSecureRandom(nullptr, 0));
}

#ifdef _WIN32
// Text sent to the debugger travels as the exception a debugger catches, DBG_PRINTEXCEPTION_C with
// the text's length and address; without a debugger the system handles it and goes on.
std::vector<std::string> debuggerTexts;

LONG CALLBACK CatchDebuggerText(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    if (record.ExceptionCode == DBG_PRINTEXCEPTION_C && record.NumberParameters >= 2) {
        debuggerTexts.emplace_back(reinterpret_cast<const char*>(record.ExceptionInformation[1]));
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST(DebuggerOutput, ReachesTheDebuggerChannel) {
    void* handler = AddVectoredExceptionHandler(1, &CatchDebuggerText);
    ASSERT_NE(handler, nullptr);
    DebuggerOutput("mox: to the debugger\n");
    RemoveVectoredExceptionHandler(handler);
    EXPECT_EQ(debuggerTexts, std::vector<std::string>{"mox: to the debugger\n"});
}

// The event-tracing functions come from Advapi32.dll at run time; with no session listening no
// provider is enabled, and writing to one is then a no-op.
TEST(EventTracing, RegistersProvidersThroughAdvapi32) {
    const std::array<TraceProviderId, 2> providers = {{
        {0x2F9EFE86, 0x4AF7, 0x4F37, {0xA4, 0x0F, 0x94, 0xB9, 0x09, 0xA1, 0x57, 0xD6}},
        {0xEA08C559, 0x95A8, 0x4AA2, {0xAF, 0xA6, 0x18, 0x73, 0x8E, 0xEC, 0x6D, 0x37}},
    }};
    EventTracing tracing;
    ASSERT_TRUE(tracing.Register(providers));
    EXPECT_FALSE(tracing.IsEnabled(0));
    EXPECT_FALSE(tracing.IsEnabled(2));
    tracing.WriteThreadName(1, CurrentThreadId(), "Main thread");
    tracing.Unregister();
    EXPECT_FALSE(tracing.IsEnabled(1));
}
#else
// Linux has no event tracing: registering fails and the object does nothing.
TEST(EventTracing, IsAbsentAndDoesNothing) {
    const std::array<TraceProviderId, 1> providers = {{{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}}};
    EventTracing tracing;
    EXPECT_FALSE(tracing.Register(providers));
    EXPECT_FALSE(tracing.IsEnabled(0));
    tracing.WriteThreadName(0, CurrentThreadId(), "Main thread");
}
#endif

TEST(AllocationUsableSize, CoversTheRequestedSize) {
    EXPECT_EQ(AllocationUsableSize(nullptr), 0u);
    void* block = std::malloc(100);
    EXPECT_GE(AllocationUsableSize(block), 100u);
    std::free(block);
}

// The lockfile's guarantee: a move that never replaces, told apart from one that failed.
TEST(RenameWithoutReplacing, MovesOntoAFreeNameOnly) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mox-rename-" + std::to_string(CurrentProcessId()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto write = [&](const char* name, const char* text) { std::ofstream(folder / name) << text; };
    const auto read = [&](const char* name) {
        std::ifstream file(folder / name);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const auto path = [&](const char* name) { return (folder / name).string(); };
    std::string error;

    write("new", "mine");
    EXPECT_EQ(RenameWithoutReplacing(path("new"), path("free"), error), RenameOutcome::kDone) << error;
    EXPECT_EQ(read("free"), "mine");
    EXPECT_FALSE(std::filesystem::exists(folder / "new"));

    write("new", "second");
    EXPECT_EQ(RenameWithoutReplacing(path("new"), path("free"), error), RenameOutcome::kTargetExists);
    EXPECT_EQ(read("free"), "mine");
    EXPECT_EQ(read("new"), "second");

    error.clear();
    EXPECT_EQ(RenameWithoutReplacing(path("missing"), path("other"), error), RenameOutcome::kFailed);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "other"));
    std::filesystem::remove_all(folder);
}

// The lockfile holds the secret: made for this user alone, never over anything at its path.
TEST(CreateOwnerOnlyFile, AllowsThisUserAloneAndReplacesNothing) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mox-owner-only-" + std::to_string(CurrentProcessId()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "lock").string();
    std::string error;
    const int fd = CreateOwnerOnlyFile(path, error);
    ASSERT_GE(fd, 0) << error;
    ::close(fd);
#ifdef _WIN32
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                                    &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    char* text = nullptr;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorA(
            descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text,
            nullptr)) {
        std::printf("the file's owner and access list: %s\n", text);
        LocalFree(text);
    }
    // Only this user; Wine, which keeps a file's access in its Unix mode, also lists the system
    // account, which Windows lets in whatever a file's list says.
    ASSERT_NE(dacl, nullptr) << "a null access list allows everyone";
    std::vector<std::uint8_t> system(SECURITY_MAX_SID_SIZE);
    DWORD systemSize = static_cast<DWORD>(system.size());
    ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, system.data(), &systemSize));
    bool userAllowed = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &ace));
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        userAllowed = userAllowed || EqualSid(sid, owner);
        EXPECT_TRUE(EqualSid(sid, owner) || EqualSid(sid, system.data()))
            << "entry " << i << " lets in another";
    }
    EXPECT_TRUE(userAllowed);
    LocalFree(descriptor);
#else
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
#endif
    EXPECT_LT(CreateOwnerOnlyFile(path, error), 0);
    std::filesystem::remove_all(folder);
}

// What is at the lockfile's path is read only when it is a small regular file.
TEST(ReadSmallRegularFile, ReadsSmallRegularFilesOnly) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mox-small-read-" + std::to_string(CurrentProcessId()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "folder");
    std::ofstream(folder / "small", std::ios::binary) << "pid=1\n";
    std::ofstream(folder / "large", std::ios::binary) << std::string(4097, 'x');
#ifndef _WIN32
    std::filesystem::create_symlink(folder / "small", folder / "link");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
#endif
    const struct {
        std::string path;
        SmallFileRead outcome;
        std::string text;
    } cases[] = {
        {(folder / "small").string(), SmallFileRead::kRead, "pid=1\n"},
        {(folder / "missing").string(), SmallFileRead::kMissing, ""},
        {(folder / "large").string(), SmallFileRead::kRefused, ""},
        {(folder / "folder").string(), SmallFileRead::kRefused, ""},
#ifndef _WIN32
        {(folder / "link").string(), SmallFileRead::kRefused, ""},
        // Neither waited on nor read without end.
        {(folder / "fifo").string(), SmallFileRead::kRefused, ""},
        {"/dev/zero", SmallFileRead::kRefused, ""},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string text, error;
        EXPECT_EQ(ReadSmallRegularFile(c.path, 4096, text, error), c.outcome) << error;
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(error.empty(), c.outcome != SmallFileRead::kRefused);
    }
    std::filesystem::remove_all(folder);
}

// A lockfile names a pid: this process is running; no id, or one no process can have, is not.
TEST(ProcessIsAlive, KnowsThisProcessAndNoImpossibleOne) {
    EXPECT_TRUE(ProcessIsAlive(CurrentProcessId()));
    EXPECT_FALSE(ProcessIsAlive(0));
    // Beyond a Linux pid_t this would turn into kill(-1), which every process of the user answers.
    EXPECT_FALSE(ProcessIsAlive(4294967295u));
}

}  // namespace
}  // namespace Zarn::Platform
