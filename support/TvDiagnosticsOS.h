#pragma once
// What the diagnostics need from the operating system (support/posix).
#include <cstddef>
#include <cstdint>
#include <string>

// True when every byte of the range can be read without a fault; an empty range can.
bool TvIsReadableMemory(const void* pointer, std::size_t length);
// Return addresses of the calling thread's stack, innermost first, leaving out the `skip`
// innermost frames besides this function's own; returns how many were stored.
int TvCaptureStack(std::uintptr_t* addresses, int count, int skip);
// The file name and load address of the module (program or shared library) holding address;
// false when no module holds it.
bool TvFindModule(std::uintptr_t address, std::string& file, std::uintptr_t& base);
// The system's text for an error number.
std::string TvSystemErrorText(int error);
// The file name of the running program.
std::string TvProgramFileName();
