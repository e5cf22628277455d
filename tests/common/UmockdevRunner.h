#pragma once
// Runs the test program again under umockdev-wrapper (with its preload library, so that libudev
// sees the test bed's devices), once: the second run finds the library preloaded and returns.
// Without the wrapper installed it returns and the test runs as it is. Call it first in main.
void RunUnderUmockdev(char** argv);

// Whether this run has the umockdev preload library.
bool IsUnderUmockdev();
