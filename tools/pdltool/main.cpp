// pdltool: scripted icon work over the product's engine and writers.
#include "tools/pdltool/command.h"

#include <cstdio>
#include <cstring>

namespace pdltool {

namespace {
// Each command is a static object whose constructor puts its own address into a fixed table before
// main runs. main looks argv[1] up there by exact name and returns what the command's function
// returns. Only pointers are stored, so a Command has to live as long as the program. The help
// list follows the table's order, which C++ leaves open between source files.
constexpr int kMaxCommands = 32;
const Command* g_commands[kMaxCommands];
int g_count = 0;

void PrintHelp(FILE* out) {
    std::fprintf(out, "usage: pdltool COMMAND [ARGS...] | pdltool --version\n\ncommands:\n");
    for (int i = 0; i < g_count; ++i)
        std::fprintf(out, "  pdltool %s\n", g_commands[i]->usage);
    std::fprintf(out, "\n'pdltool COMMAND --help' describes one command.\n");
}
} // namespace

Command::Command(const char* n, const char* u, const char* h, CommandFn r)
    : name(n), usage(u), help(h), run(r) {
    if (g_count < kMaxCommands)
        g_commands[g_count++] = this;
}

} // namespace pdltool

int main(int argc, char** argv) {
    using namespace pdltool;
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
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
        if (argc > 2 && (!std::strcmp(argv[2], "--help") || !std::strcmp(argv[2], "-h"))) {
            std::printf("usage: pdltool %s\n\n%s\n", g_commands[i]->usage, g_commands[i]->help);
            return kOk;
        }
        // The command gets its own name as argv[0]: "pdltool show X" arrives as argc 2 with X in
        // argv[1].
        return g_commands[i]->run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "pdltool: %s: unknown command\n", argv[1]);
    PrintHelp(stderr);
    return kUsage;
}
