// What the Linux program's arguments ask for. The program is its window, so the only
// options are the two that print a text and exit; WinMain still gets no command line.
#pragma once

#include <cstring>

enum class CommandLineAction { run, help, version, unknown };

struct CommandLineChoice {
    CommandLineAction action;
    // The first argument not understood, named in the one line about it; else nullptr.
    const char* unknown;
};

// An argument not understood wins over everything, so a mistyped option never starts a
// window or half-works; otherwise the first of --help and --version is done.
inline CommandLineChoice ReadCommandLine(int argc, const char* const* argv) {
    CommandLineChoice choice{CommandLineAction::run, nullptr};
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        CommandLineAction asked;
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)
            asked = CommandLineAction::help;
        else if (std::strcmp(argument, "--version") == 0)
            asked = CommandLineAction::version;
        else
            return {CommandLineAction::unknown, argument};
        if (choice.action == CommandLineAction::run) choice.action = asked;
    }
    return choice;
}
