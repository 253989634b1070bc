// pdltool commands register themselves with a static Command object.
#pragma once

namespace pdltool {

using CommandFn = int (*)(int argc, char** argv); // argv[0] is the command name

struct Command {
    const char* name;
    const char* usage; // one line: "list FILE"
    const char* help;  // a few lines shown by --help
    CommandFn run;
    Command(const char* name, const char* usage, const char* help, CommandFn run);
};

// Exit codes shared by the commands.
enum ExitCode { kOk = 0, kFailed = 1, kUsage = 2 };

} // namespace pdltool
