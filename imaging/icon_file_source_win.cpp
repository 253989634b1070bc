/*
 * Opens, reads and writes files through Win32 handles for the container code. HandleSource seeks
 * before each read, so it does not care where the handle stands but does move it, whereas WriteAll
 * carries on from the current position. A handle from OpenForSharedRead is the caller's to close.
 */
#include "imaging/icon_file_source_win.h"

#include "common/base/wow64_win.h"

namespace pdl::imaging {

namespace {
// Win9x has no SetFilePointerEx; the high half goes through its own argument.
bool SeekTo(HANDLE file, uint64_t offset) {
    LONG high = static_cast<LONG>(offset >> 32);
    const DWORD low =
        ::SetFilePointer(file, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
    // 0xFFFFFFFF is also a valid low half, as for offset 0x1FFFFFFFF, so only the last error tells
    // a failure from a success.
    return !(low == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR);
}
} // namespace

size_t HandleSource::ReadAt(uint64_t offset, void* buffer, size_t size) {
    // Larger offsets would turn negative in the signed 64-bit distance that the seek takes.
    if (file_ == INVALID_HANDLE_VALUE || !file_ || offset > 0x7FFFFFFFFFFFFFFFull ||
        !SeekTo(file_, offset))
        return 0;
    size_t total = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (total < size) {
        // Win32 counts bytes in a DWORD while size_t may be wider, so large blocks go in pieces of
        // 256 MB.
        const DWORD want =
            size - total > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size - total);
        DWORD got = 0;
        // A successful read of 0 bytes is the end of the file; what arrived before it is still
        // returned.
        if (!::ReadFile(file_, p + total, want, &got, nullptr) || got == 0)
            break;
        total += got;
    }
    return total;
}

uint64_t HandleSource::Size() {
    DWORD high = 0;
    const DWORD low = ::GetFileSize(file_, &high);
    if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR)
        return 0;
    return (static_cast<uint64_t>(high) << 32) | low;
}

bool HandleSink::Write(const void* data, size_t size) {
    return WriteAll(file_, data, size);
}

HANDLE OpenForSharedRead(const char* path) {
    if (!path || !*path)
        return INVALID_HANDLE_VALUE;
    // The file the shell means by this path: a 32-bit program on 64-bit Windows
    // would otherwise read SysWOW64's copy of a system32 library.
    ScopedShellFileSystem shellView;
    // With read sharing only, the open fails while another handle has the file open for writing.
    return ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WriteAll(HANDLE file, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t total = 0;
    while (total < size) {
        const DWORD want =
            size - total > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size - total);
        DWORD wrote = 0;
        // A write that makes no progress counts as failure, since the loop would otherwise never
        // end.
        if (!::WriteFile(file, p + total, want, &wrote, nullptr) || wrote == 0)
            return false;
        total += wrote;
    }
    return true;
}

} // namespace pdl::imaging
