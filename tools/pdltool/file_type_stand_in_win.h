// A file type has no object of its own to read: an empty file of the type in a
// folder of pdltool's own under the temporary folder stands in for it while its
// icon is read and written, and goes afterwards.
#pragma once

#include <string>

namespace pdltool {

class FileTypeStandIn {
public:
    // `extension` with its dot; Path() is empty when no stand-in could be made.
    explicit FileTypeStandIn(const char* extension);
    ~FileTypeStandIn();
    FileTypeStandIn(const FileTypeStandIn&) = delete;
    FileTypeStandIn& operator=(const FileTypeStandIn&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace pdltool
