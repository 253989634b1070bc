// Registry keys and files dumped byte for byte, for tests that compare what a
// change left with what was there before (undo, a refused set, a dry run), and
// the one registry write such tests make themselves.
#pragma once

#include <windows.h>

#include <map>
#include <string>

namespace pdl::test {

// Path (and " :value" for values) to its type and bytes.
using State = std::map<std::string, std::string>;

std::string Hex(const BYTE* data, DWORD size);
// Every key and value under `path`, with types and bytes.
void DumpKey(HKEY root, const char* rootName, const std::string& path, State& out);
// Every file under `folder` (and the folder), with attributes and bytes; the
// change journal's own files ("journal.*") left out.
void DumpFiles(const std::string& folder, State& out);
// A REG_SZ value written, the key made when needed; false when it cannot be.
bool SetRegString(HKEY root, const std::string& path, const char* name, const std::string& text);

// What differs between two states, one line each, values cut short.
std::string Differences(const State& now, const State& was);

} // namespace pdl::test
