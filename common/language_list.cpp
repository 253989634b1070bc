#include "common/language_list.h"
#include "common/base/text.h"

#include <cstdio>
#include <cstring>

namespace pdl::app {

namespace {

// The data need not be terminated: the search stays between begin and end and compares bytes, case
// included.
const char* Find(const char* begin, const char* end, const char* needle) {
    const size_t n = std::strlen(needle);
    for (const char* p = begin; p + n <= end; ++p) {
        if (std::memcmp(p, needle, n) == 0)
            return p;
    }
    return nullptr;
}

bool IsDigestField(const std::string& field) {
    // sizeof counts the terminator, so prefix is 7 and a digest field has exactly 71 characters.
    const size_t prefix = sizeof kDigestPrefix - 1;
    if (field.size() != prefix + 64 || field.compare(0, prefix, kDigestPrefix) != 0)
        return false;
    for (size_t i = prefix; i < field.size(); ++i) {
        const char c = field[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

} // namespace

bool IsPackFileName(const std::string& name) {
    if (name.empty() || name.size() > 128 || name == "." || name == "..")
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    // Separators, colons and blanks have already failed in the loop; this also refuses names that
    // start with a dot.
    return name[0] != '.';
}

bool ParseLanguageList(const char* data, size_t length, std::vector<LanguageRecord>* out) {
    out->clear();
    if (!data)
        return false;
    const char* end = data + length;
    const char* open = Find(data, end, "<LPACK>");
    if (!open)
        return false;
    const char* body = open + 7;
    const char* close = Find(body, end, "</LPACK>");
    if (!close)
        return false;

    std::vector<std::string> fields;
    const char* field = body;
    for (const char* p = body; p < close; ++p) {
        if (*p == '^') {
            fields.emplace_back(field, p);
            field = p + 1;
        }
    }
    for (size_t i = 0; i + 4 <= fields.size();) {
        LanguageRecord r{fields[i], fields[i + 1], fields[i + 2], fields[i + 3], ""};
        i += 4;
        if (i < fields.size() && IsDigestField(fields[i])) {
            r.digest = AsciiLower(fields[i].substr(sizeof kDigestPrefix - 1));
            ++i;
        }
        if (IsPackFileName(r.file))
            out->push_back(std::move(r));
    }
    return true;
}

std::string LanguageListPath(unsigned languageId) {
    // For 0x0407 the low ten bits give 07 and the upper six give 01, so the path ends in "x0701".
    char path[64];
    std::snprintf(path, sizeof path, "/langpack/pdl/pdl60.asp?x%.2x%.2x", languageId & 0x3FF,
                  (languageId >> 10) & 0x3F);
    return path;
}

std::string FillCount(const std::string& format, unsigned long count) {
    std::string text;
    bool filled = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (!filled && format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
            text += std::to_string(count);
            filled = true;
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

std::string InsertRenameLine(const std::string& ini, bool exists, const std::string& line) {
    const std::string section = "[rename]";
    if (!exists)
        return section + "\r\n" + line + "\r\n";
    // The section header counts only at an opening bracket, in any case.
    size_t header = std::string::npos;
    for (size_t i = 0; i + section.size() <= ini.size(); ++i) {
        size_t k = 0;
        while (k < section.size() && AsciiLower(ini[i + k]) == section[k])
            ++k;
        if (k == section.size()) {
            header = i;
            break;
        }
    }
    if (header == std::string::npos) {
        std::string text = ini;
        if (!text.empty() && text.back() != '\n')
            text += "\r\n";
        return text + section + "\r\n" + line + "\r\n";
    }
    // The section ends at a "[" that starts a line, or at the end of the file.
    size_t sectionEnd = ini.size();
    for (size_t i = header + section.size(); i < ini.size(); ++i) {
        if (ini[i] == '[' && static_cast<unsigned char>(ini[i - 1]) < 14) {
            sectionEnd = i;
            break;
        }
    }
    size_t last = sectionEnd;
    while (last > header + section.size() && static_cast<unsigned char>(ini[last - 1]) < 14)
        --last;
    // The line ends that followed the section's last character now follow the new line.
    const std::string rest = ini.substr(last);
    return ini.substr(0, last) + "\r\n" + line + (rest.empty() ? "\r\n" : rest);
}

unsigned DownloadErrorText(DownloadEnd end, uint64_t bytes, uint64_t smallest) {
    switch (end) {
    case DownloadEnd::Done:
        return bytes > smallest ? 0 : 72;
    case DownloadEnd::OpenFailed:
        return 71;
    case DownloadEnd::CreateFailed:
    case DownloadEnd::WriteFailed:
        return 73;
    case DownloadEnd::ReadFailed:
    case DownloadEnd::TooLarge:
        return 72;
    case DownloadEnd::TimedOut:
        return 77;
    case DownloadEnd::Cancelled:
        return 0;
    }
    return 72;
}

uint32_t NetworkTimeoutMs(bool present, uint32_t seconds) {
    if (!present || seconds == 0 || seconds > kLongestNetworkTimeout)
        seconds = kDefaultNetworkTimeout;
    return seconds * 1000;
}

} // namespace pdl::app
