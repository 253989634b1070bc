// A pack installer's download: the transfer runs on a thread of its own while a
// modal dialog (template 915) shows the bytes so far and offers Cancel. Each
// network step is limited in time, and the dialog gives up by itself when
// nothing arrived for that long, whatever the network library does; a transfer
// given up on finishes (or stays stuck) on its own thread and deletes what it
// wrote, so that nothing of it is ever used.
#pragma once

#include <windows.h>

#include <string>

#include "common/language_list.h"

namespace pdl::app {

struct DownloadResult {
    DownloadEnd end = DownloadEnd::OpenFailed;
    unsigned long bytes = 0;
};

// Downloads `url` into `target` (replaced only by a transfer that the server
// ended: a download given up on leaves it untouched), with `timeoutMs` for each
// step and for the silence the dialog waits out, at most `largest` bytes.
DownloadResult DownloadFile(HWND owner, const std::string& url, const std::string& target,
                            DWORD timeoutMs, DWORD largest);

} // namespace pdl::app
