// Language packs of the whole family: the list offered by the language server, the
// download from the FTP server, the check of what was downloaded, installing and
// uninstalling, and files that can only be replaced at the next restart.
#pragma once

#include <windows.h>

namespace pdl::app {

// Host settings (values under the product key) of the two servers.
inline constexpr char kLanguageHostValue[] = "LanguageHost";
inline constexpr char kLanguageFtpHostValue[] = "LanguageFtpHost";
inline constexpr char kDefaultFtpHost[] = "ftp.quillory.com";

// Asks the language server for the packs of the system's language and lets the
// user pick one, then downloads, checks and installs it. optionsDialog (may be
// null) is hidden once a download starts. attempted tells whether the user
// asked for an installation. True when a pack was installed.
bool RunLanguageList(HWND owner, HWND optionsDialog, bool* attempted);

// Drops every component's pack and deletes the installed pack files; files in use
// are deleted at the next restart.
void UninstallPacks();

// An outdated pack of the library was found: asks whether to fetch an updated one
// (text 86 of that pack), then uninstalls every pack. Takes ownership of `pack`.
// 1 when an updated pack was installed and is now in use.
int OfferUpdatedPack(HWND owner, HINSTANCE pack);

// Set when a pack file could only be scheduled for the next restart.
bool RestartPending();

} // namespace pdl::app
