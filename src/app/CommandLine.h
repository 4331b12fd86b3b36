#pragma once

// `lumora-veduded export|import|list`, `--help`, `--version`: runs on a QCoreApplication (no display, no
// window) over the same store as the program, and returns the process's exit status.
class CommandLine {
public:
    // Whether these arguments ask for the command line rather than the window.
    static bool wanted(int argc, char* argv[]);
    static int run(int argc, char* argv[]);

    enum Status { ok = 0, failed = 1, usage = 2 };
};
