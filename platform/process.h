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

// This process's id, and whether a process of that id is running now (any user's).
std::uint32_t CurrentProcessId();
bool ProcessIsAlive(std::uint32_t id);

// Ends the process at once with `status`, whatever its other threads hold: no exit handlers, no
// library unloading (which on Windows waits for the loader's lock, perhaps held by a stuck thread).
[[noreturn]] void EndProcessNow(int status);

// Standard input and output pass bytes unchanged. Windows opens them in text mode, which turns
// "\n" into "\r\n" on output and ends input at a 0x1A byte; elsewhere there is nothing to do.
// Call before the first read or write.
void UseBinaryStandardStreams();

}  // namespace Zarn::Platform
