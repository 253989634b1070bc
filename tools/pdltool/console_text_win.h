// How text crosses pdltool.exe's edges. In: every argument must be one the
// ANSI code page can hold, since the product reaches files by their ANSI names.
// Out: with PDL_TOOL_UTF8 set (tools/pdltool.sh sets it under Wine), the text on
// standard output and error leaves as UTF-8 with LF line ends, for Linux.
#pragma once

#include <cstdio>

namespace pdltool {

// False, said on stderr, when an argument holds a character the ANSI code page
// has no byte for (the C runtime would have put '?' or a look-alike in its place).
bool ArgumentsFitCodePage(int argc, char** argv);

// Starts the conversion when PDL_TOOL_UTF8 asks for it; it ends at exit.
void StartTextOutput();

// Standard output for bytes that are no text (an icon or a picture to "-").
std::FILE* BinaryStdout();

} // namespace pdltool
