// Facts about the running process: the executable's path and the calling thread's id.
#pragma once

#include <cstdint>
#include <string>

namespace Zarn::Platform {

// Full path of the executable, or an empty string when the system cannot tell.
std::string ProgramFilePath();

// The file name part of a path: what follows the last directory separator.
std::string FileNamePart(const std::string& path);

// An identifier of the calling thread, unique among the live threads of the process.
std::uintptr_t CurrentThreadId();

// A thread id as the system's C runtime prints a pointer with "%p": on Windows upper-case hex
// digits padded to the pointer's width ("000001D8"), where MinGW's own printf would write lower
// case; elsewhere the C library's "%p" ("0x1d8").
std::string ThreadIdText(std::uintptr_t id);

// This process's id, and whether a process of that id is running now (any user's).
std::uint32_t CurrentProcessId();
bool ProcessIsAlive(std::uint32_t id);

// Ends the process at once with `status`, whatever its other threads hold: no exit handlers, no
// library unloading (which on Windows waits for the loader's lock, perhaps held by a stuck thread).
[[noreturn]] void EndProcessNow(int status);

// Ends the process after a fatal report, as abort() does: SIGABRT is raised first, so that a
// handler the host installed still runs. On Windows the C runtime's abort() shows a modal
// "abnormal program termination" box in a program without a console and waits for a click, which
// would freeze a game client on screen; there the process ends with abort's status, 3, instead.
[[noreturn]] void AbortProcess();

// Standard input and output pass bytes unchanged. Windows opens them in text mode, which turns
// "\n" into "\r\n" on output and ends input at a 0x1A byte; elsewhere there is nothing to do.
// Call before the first read or write.
void UseBinaryStandardStreams();

}  // namespace Zarn::Platform
