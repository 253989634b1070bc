// What the container commands share: one message form, icons chosen by
// position, resource id or name, "-" for standard output, and one JSON record
// per line for scripts.
#pragma once

#include "imaging/group_icon.h"
#include "imaging/icon_file.h"
#include "imaging/icon_file_source.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include "tools/pdltool/console_text_win.h"
#endif

namespace pdltool {

// "pdltool COMMAND: what failed: why".
inline void Fail(const char* command, const char* what, const char* why, ...) {
    std::fprintf(stderr, "pdltool %s: %s: ", command, what);
    va_list args;
    va_start(args, why);
    std::vfprintf(stderr, why, args);
    va_end(args);
    std::fputc('\n', stderr);
}

// Which icon of a container: its position among the group icons (from 0), its
// resource id (the shell's "path,-id") or its resource name.
struct IconChoice {
    enum By { kPosition, kId, kName } by = kPosition;
    long number = 0;
    std::string name;
};

// "3" is a position, "-101" resource id 101, anything else a name.
inline bool ParseChoice(const char* text, IconChoice* out) {
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*end && end != text) {
        if (v < -0xFFFF)
            return false; // resource ids are 16-bit
        out->by = v < 0 ? IconChoice::kId : IconChoice::kPosition;
        out->number = v < 0 ? -v : v;
        return v != 0 || text[0] != '-'; // "-0" is no id
    }
    out->by = IconChoice::kName;
    out->name = text;
    return true;
}

inline bool FileExists(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f)
        std::fclose(f);
    return f != nullptr;
}

// A container argument: "FILE" or "FILE,ICON", split at the last comma as the
// shell splits icon locations, unless FILE itself names an existing file.
struct ContainerArg {
    std::string path;
    bool chosen = false;
    IconChoice choice;
    bool cursor = false; // the choice is among the group cursors (--cursor)
};
inline bool ParseContainerArg(const char* text, ContainerArg* out) {
    out->path = text;
    out->chosen = false;
    if (FileExists(out->path))
        return true;
    const char* comma = std::strrchr(text, ',');
    if (!comma || comma == text)
        return true; // the open reports it missing
    if (!ParseChoice(comma + 1, &out->choice))
        return false;
    out->path.assign(text, size_t(comma - text));
    out->chosen = true;
    return true;
}

inline const char* ChoiceText(const IconChoice& c, char* buf, size_t cap) {
    if (c.by == IconChoice::kName)
        std::snprintf(buf, cap, "named %s", c.name.c_str());
    else
        std::snprintf(buf, cap, c.by == IconChoice::kId ? "with id %ld" : "%ld", c.number);
    return buf;
}

inline bool SameNameNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const char x = (*a >= 'a' && *a <= 'z') ? char(*a - 32) : *a;
        const char y = (*b >= 'a' && *b <= 'z') ? char(*b - 32) : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

// The position of the chosen group icon, or -1.
inline int FindGroup(pdl::imaging::GroupIconReader& reader, const IconChoice& c) {
    const int groups = reader.Count();
    if (c.by == IconChoice::kPosition)
        return c.number < groups ? int(c.number) : -1;
    char want[64];
    if (c.by == IconChoice::kId)
        std::snprintf(want, sizeof want, "#%ld", c.number);
    for (int g = 0; g < groups; ++g) {
        char name[64];
        if (reader.Name(g, name, sizeof name) &&
            SameNameNoCase(name, c.by == IconChoice::kId ? want : c.name.c_str()))
            return g;
    }
    return -1;
}

// Standard output when the path is "-".
inline bool IsStdout(const char* path) {
    return path[0] == '-' && !path[1];
}

// The output file, or standard output (binary) for "-"; null, said, when it
// can't be created.
inline std::FILE* OpenOutput(const char* command, const char* path) {
    const bool toStdout = IsStdout(path);
#ifdef _WIN32
    std::FILE* out = toStdout ? BinaryStdout() : nullptr; // past the text conversion
#else
    std::FILE* out = stdout;
#endif
    std::FILE* f = toStdout ? out : std::fopen(path, "wb");
    if (!f)
        Fail(command, path, "cannot create it");
    return f;
}

// Closes what OpenOutput gave (standard output is flushed); false, said, when
// a write (ok false) or the close failed.
inline bool CloseOutput(const char* command, const char* path, std::FILE* f, bool ok) {
    const bool toStdout = IsStdout(path);
    if (toStdout ? std::fflush(f) != 0 : std::fclose(f) != 0)
        ok = false;
    if (!ok)
        Fail(command, toStdout ? "standard output" : path, "could not write all of it");
    return ok;
}

inline bool WriteBytes(const char* command, const char* path, const void* data, size_t size) {
    std::FILE* f = OpenOutput(command, path);
    if (!f)
        return false;
    // One write for the whole block: a buffer would cut it in two and ask the
    // file's size first (extract --all writes hundreds of files).
    if (!IsStdout(path))
        std::setvbuf(f, nullptr, _IONBF, 0);
    return CloseOutput(command, path, f, std::fwrite(data, 1, size, f) == size);
}

// One JSON object per line: Add fields, then End prints it.
class JsonRecord {
public:
    JsonRecord& Add(const char* key, const char* value) {
        Key(key);
        text_ += '"';
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); *p; ++p) {
            if (*p == '"' || *p == '\\') {
                text_ += '\\';
                text_ += char(*p);
            } else if (*p < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", *p);
                text_ += esc;
            } else if (*p >= 0x80) {
                // ANSI text: bytes above ASCII as the Latin-1 characters they
                // are in the usual code page.
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", *p);
                text_ += esc;
            } else {
                text_ += char(*p);
            }
        }
        text_ += '"';
        return *this;
    }
    JsonRecord& Add(const char* key, long long value) {
        Key(key);
        text_ += std::to_string(value);
        return *this;
    }
    JsonRecord& Add(const char* key, int value) { return Add(key, static_cast<long long>(value)); }
    JsonRecord& Add(const char* key, unsigned value) {
        return Add(key, static_cast<long long>(value));
    }
    JsonRecord& Add(const char* key, bool value) {
        Key(key);
        text_ += value ? "true" : "false";
        return *this;
    }
    void End(std::FILE* out = stdout) {
        text_ += "}\n";
        std::fputs(text_.c_str(), out);
        text_.clear();
    }

private:
    void Key(const char* key) {
        text_ += text_.empty() ? "{\"" : ",\"";
        text_ += key;
        text_ += "\":";
    }
    std::string text_;
};

// Takes "--json" out of the arguments; true when it was there.
inline bool TakeFlag(int* argc, char** argv, const char* flag) {
    bool found = false;
    int j = 1;
    for (int i = 1; i < *argc; ++i) {
        if (!std::strcmp(argv[i], flag))
            found = true;
        else
            argv[j++] = argv[i];
    }
    *argc = j;
    return found;
}

} // namespace pdltool

namespace pdltool {

// A cursor's hot spot, which a cursor file keeps where an icon's entry has
// planes and bit count.
inline bool IsCursorData(const uint8_t* data, size_t size) {
    return size >= pdl::imaging::kIconHeaderSize &&
           pdl::imaging::ReadU16(data + 2) == pdl::imaging::kIconTypeCursor;
}

// The chosen icon of a container as an icon file: an icon or cursor file whole
// (only its first icon can be chosen), a group icon (or with arg.cursor a group
// cursor, as a cursor file) of a program or library. Reports its own failures;
// `group` gets the group's position (-1 for an icon or cursor file).
inline int LoadChosenIcon(const char* command, const ContainerArg& arg,
                          pdl::imaging::ByteSource& source, pdl::imaging::IconFile& icon,
                          int* group) {
    using namespace pdl::imaging;
    const char* path = arg.path.c_str();
    *group = -1;
    uint8_t head[kIconTestReadSize];
    const size_t got = source.ReadAt(0, head, sizeof head);
    char buf[300];
    const bool cursorFile = IsCursorFileHead(head, got);
    if (IsIconFileHead(head, got) || cursorFile) {
        const char* what = cursorFile ? "a cursor file" : "an icon file";
        if (arg.chosen && !(arg.choice.by == IconChoice::kPosition && arg.choice.number == 0)) {
            Fail(command, path, "%s holds one icon, not %s", what,
                 ChoiceText(arg.choice, buf, sizeof buf));
            return kFailed;
        }
        if (ReadAll(source, icon) != ReadAllResult::Ok ||
            !ValidateIconFile(icon.Data(), icon.Size(), true)) {
            Fail(command, path, "cannot read it as %s", what);
            return kFailed;
        }
        return kOk;
    }
    GroupIconReader reader(source, arg.cursor ? GroupKind::Cursor : GroupKind::Icon);
    if (reader.Count() < 0) {
        Fail(command, path, "not an icon or cursor file, program or library");
        return kFailed;
    }
    IconChoice first;
    const int g = FindGroup(reader, arg.chosen ? arg.choice : first);
    if (g < 0) {
        Fail(command, path, "has no %s %s", arg.cursor ? "cursor" : "icon",
             ChoiceText(arg.chosen ? arg.choice : first, buf, sizeof buf));
        return kFailed;
    }
    switch (reader.Extract(g, icon)) {
    case GroupResult::Ok:
        *group = g;
        return kOk;
    case GroupResult::CascadeLimit:
        Fail(command, path, "resource tree of another shape");
        return kFailed;
    case GroupResult::OutOfMemory:
        Fail(command, path, "out of memory");
        return kFailed;
    default:
        Fail(command, path, "%s %d cannot be read", arg.cursor ? "cursor" : "icon", g);
        return kFailed;
    }
}

// A group's name as part of a file name: "#101" becomes "101", anything but
// letters, digits, '-' and '_' becomes '_'.
inline std::string NameForFile(const char* name) {
    std::string s;
    for (const char* p = name[0] == '#' ? name + 1 : name; *p; ++p) {
        const char c = *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        s += plain ? c : '_';
    }
    return s;
}

} // namespace pdltool

namespace pdltool {

// "name: value" lines, or with --json one object whose keys are the names with
// spaces as underscores ("kind text" becomes "kind_text").
class Facts {
public:
    explicit Facts(bool json) : json_(json) {}
    // The lines into `text` instead of standard output.
    explicit Facts(std::string* text) : json_(false), text_(text) {}
    ~Facts() {
        if (json_)
            record_.End();
    }
    Facts(const Facts&) = delete;
    Facts& operator=(const Facts&) = delete;

    void Text(const char* name, const char* value) {
        if (json_)
            record_.Add(Key(name).c_str(), value);
        else
            Put("%s: %s\n", name, value);
    }
    void Number(const char* name, long long value) {
        if (json_)
            record_.Add(Key(name).c_str(), value);
        else
            Put("%s: %lld\n", name, value);
    }
    void YesNo(const char* name, bool value) {
        if (json_)
            record_.Add(Key(name).c_str(), value);
        else
            Put("%s: %s\n", name, value ? "yes" : "no");
    }
    // "kind: FileType (4)"; in JSON "kind" and "kind_number".
    void Named(const char* name, const char* text, long long number) {
        if (json_) {
            record_.Add(Key(name).c_str(), text);
            record_.Add((Key(name) + "_number").c_str(), number);
        } else {
            Put("%s: %s (%lld)\n", name, text, number);
        }
    }
    bool Json() const { return json_; }

private:
    void Put(const char* format, ...) {
        char line[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        if (text_)
            *text_ += line;
        else
            std::fputs(line, stdout);
    }
    static std::string Key(const char* name) {
        std::string k = name;
        for (char& c : k)
            if (c == ' ' || c == '-')
                c = '_';
        return k;
    }
    bool json_;
    std::string* text_ = nullptr;
    JsonRecord record_;
};

} // namespace pdltool
