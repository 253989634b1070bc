// pdltool: scripted icon work over the product's engine and writers.
#include "tools/pdltool/command.h"
#ifdef _WIN32
#include "tools/pdltool/console_text_win.h"
#endif

#include <cstdio>
#include <cstring>

namespace pdltool {

namespace {
// The constructor registers nothing past this limit, so raise it before the commands outnumber it.
constexpr int kMaxCommands = 32;
const Command* g_commands[kMaxCommands];
// The count and the table have constant initial values, set before constructors run. Commands
// defined in other source files can therefore register themselves in whatever order those files
// are initialized.
int g_count = 0;

void PrintHelp(FILE* out) {
    std::fprintf(out, "usage: pdltool COMMAND [ARGS...] | pdltool --version\n\ncommands:\n");
    for (int i = 0; i < g_count; ++i)
        std::fprintf(out, "  pdltool %s\n", g_commands[i]->usage);
#ifdef PDL_WINDOWS_COMMANDS
    std::fprintf(out, "\nWindows objects (%s): tools/pdltool.sh COMMAND under Wine.\n",
                 PDL_WINDOWS_COMMANDS);
#endif
    std::fprintf(out, "\n'pdltool COMMAND --help' describes one command.\n");
}

#ifdef PDL_WINDOWS_COMMANDS
// A command of the Windows tool, which changes or reads Windows objects.
bool IsWindowsCommand(const char* name) {
    // The list is words parted by single spaces, and a name must match a whole word. With "set
    // show", looking for "show" rejects "set" on length, steps 4 characters on and matches; "sho"
    // matches neither.
    const char* list = PDL_WINDOWS_COMMANDS;
    const size_t n = std::strlen(name);
    for (const char* p = list; *p;) {
        const char* end = std::strchr(p, ' ');
        const size_t len = end ? size_t(end - p) : std::strlen(p);
        if (len == n && !std::strncmp(p, name, n))
            return true;
        // The last word has no space after it, so the step stops at the terminator and the loop
        // ends.
        p += len + (end ? 1 : 0);
    }
    return false;
}
#endif
} // namespace

// The table keeps the object's address, not a copy, so a Command must live as long as the program
// runs, as a namespace-scope constant does.
Command::Command(const char* n, const char* u, const char* h, CommandFn r)
    : name(n), usage(u), help(h), run(r) {
    if (g_count < kMaxCommands)
        g_commands[g_count++] = this;
}

} // namespace pdltool

int main(int argc, char** argv) {
    using namespace pdltool;
#ifdef _WIN32
    StartTextOutput();
    if (!ArgumentsFitCodePage(argc, argv))
        return kUsage;
#endif
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        // A missing command is a usage error and its help goes to stderr; help that was asked for
        // is normal output on stdout.
        PrintHelp(argc < 2 ? stderr : stdout);
        return argc < 2 ? kUsage : kOk;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("pdltool %s\n", PDL_PRODUCT_VERSION);
        return kOk;
    }
    for (int i = 0; i < g_count; ++i) {
        if (std::strcmp(g_commands[i]->name, argv[1]) != 0)
            continue;
        // Help is recognized only directly after the command name; further along, the option
        // reaches the command itself.
        if (argc > 2 && (!std::strcmp(argv[2], "--help") || !std::strcmp(argv[2], "-h"))) {
            std::printf("usage: pdltool %s\n\n%s\n", g_commands[i]->usage, g_commands[i]->help);
            return kOk;
        }
        // The command sees its own name as argv[0]: "pdltool set X Y" arrives with argc 3 and X in
        // argv[1].
        return g_commands[i]->run(argc - 1, argv + 1);
    }
#ifdef PDL_WINDOWS_COMMANDS
    // This comes after the table search, so a command registered in this build runs even if its
    // name is in the list.
    if (IsWindowsCommand(argv[1])) {
        std::fprintf(stderr,
                     "pdltool: %s works on Windows objects (the registry, desktop.ini, "
                     "shortcuts), so only the Windows pdltool.exe has it:\n"
                     "run it under Wine with tools/pdltool.sh %s ...\n",
                     argv[1], argv[1]);
        return kUsage;
    }
#endif
    std::fprintf(stderr, "pdltool: %s: unknown command\n", argv[1]);
    PrintHelp(stderr);
    return kUsage;
}
