/*
 * Runs ReadCommandLine over a table of argument lists and checks the action chosen and the
 * argument reported as unknown. Among known options the first one decides, while an unknown
 * argument overrides them wherever it stands. Matching is exact: case, a missing dash or an added
 * value makes an option unknown.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
struct Case {
    std::vector<const char*> arguments;  // after the program's name
    CommandLineAction action;
    // Null means no unknown argument is expected, which differs from "", an empty argument that is
    // itself reported as unknown.
    const char* unknown;
};

TEST(CommandLine, ChoosesTheActionAndNamesTheFirstUnknownArgument) {
    const Case cases[] = {
        {{}, CommandLineAction::run, nullptr},
        {{"--help"}, CommandLineAction::help, nullptr},
        {{"-h"}, CommandLineAction::help, nullptr},
        {{"--version"}, CommandLineAction::version, nullptr},
        {{"--version", "--help"}, CommandLineAction::version, nullptr},
        {{"--help", "--version"}, CommandLineAction::help, nullptr},
        {{"--verbose"}, CommandLineAction::unknown, "--verbose"},
        {{"--help=1"}, CommandLineAction::unknown, "--help=1"},
        {{"-help"}, CommandLineAction::unknown, "-help"},
        {{"--HELP"}, CommandLineAction::unknown, "--HELP"},
        {{"-V"}, CommandLineAction::unknown, "-V"},
        {{"song.mid"}, CommandLineAction::unknown, "song.mid"},
        {{""}, CommandLineAction::unknown, ""},
        {{"--"}, CommandLineAction::unknown, "--"},
        // A mistake anywhere wins, so that it is never silently ignored.
        {{"--help", "-x"}, CommandLineAction::unknown, "-x"},
        {{"-x", "-y"}, CommandLineAction::unknown, "-x"},
    };
    for (const Case& c : cases) {
        // Only the count marks the end here: unlike main's argv, this vector has no closing null
        // pointer.
        std::vector<const char*> argv{"fenu"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const CommandLineChoice choice =
            ReadCommandLine(static_cast<int>(argv.size()), argv.data());
        // Used only in failure messages; an empty list has no element 0 to show.
        const char* first = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(choice.action, c.action) << first << ", " << c.arguments.size() << " arguments";
        if (c.unknown) {
            // A null here ends the whole test, so later cases do not run.
            ASSERT_NE(choice.unknown, nullptr) << first;
            EXPECT_STREQ(choice.unknown, c.unknown);
        } else {
            EXPECT_EQ(choice.unknown, nullptr) << first;
        }
    }
}
}  // namespace
