#pragma once
// Include once per test program that draws text. Fontconfig keeps its configuration and font
// caches for the life of the process and never frees them; LeakSanitizer would report them at
// exit. Only those libraries' own allocations are silenced.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpangoft2-1.0.so\n";
}
