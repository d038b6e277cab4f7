// UTF-8 text written to a Windows console character by character. For the platform files only.
#pragma once

#include <cstddef>

namespace pathmend {

// Writes UTF-8 text to the console `handle` (a HANDLE) through its wide call, so that every
// character shows as it is whatever the console's code page; a failure drops the rest and gives
// false (the reason in the thread's last error).
bool writeConsoleText(void* handle, const char* data, std::size_t size);

} // namespace pathmend
