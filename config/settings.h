// The per-user settings tree and the Windows registry locations the product reads
// or changes, named once here so that every component uses the same names; and
// the byte layouts of the desktop option values. No windows.h: also built natively.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdl::settings {

// ---------------------------------------------------------------------------
// The product's own tree, HKEY_CURRENT_USER.

inline constexpr char kProductKey[] = "Software\\Quillory\\Pictora\\Deskline";
// The common services library builds its paths from this, a component and a subkey.
inline constexpr char kCompanyProductKey[] = "Software\\Quillory\\Pictora";
// Class name of keys the common services library creates (our own keys get none).
inline constexpr char kCommonKeyClass[] = "Pictora";

// Root values: recent icon container files, most recent first.
inline constexpr char kMruCountValue[] = "MRUCount";
inline constexpr char kMruValueFormat[] = "MRU%d"; // 1 to kMruMax
inline constexpr int kMruMax = 4;
inline constexpr char kLastBrowseValue[] = "LastBrowse";

// Last custom icon chosen per object, "%s,%d" text. Subkeys of kProductKey.
inline constexpr char kLastSelectionKey[] = "LastSelection";
inline constexpr char kLastSelectionShortcutKey[] = "LastSelection\\Shortcut";
inline constexpr char kLastSelectionFileKey[] = "LastSelection\\File";     // value: ".ext"
inline constexpr char kLastSelectionFolderKey[] = "LastSelection\\Folder"; // default value
inline constexpr char kLastSelectionDriveKey[] = "LastSelection\\Drive";   // value: drive letter
inline constexpr char kLastSelectionShellIconsKey[] = "LastSelection\\Shell Icons"; // value: "%d"
// A special item or folder class keeps its choice in the default value of
// LastSelection\<class text form>.
inline constexpr char kLastSelectionClassKeyFormat[] = "LastSelection\\%s";
inline constexpr char kLastSelectionFormat[] = "%s,%d";
// Value names under kLastSelectionShortcutKey, one per shortcut class.
inline constexpr char kShortcutClassLnk[] = "lnkfile";
inline constexpr char kShortcutClassInternet[] = "InternetShortcut";
inline constexpr char kShortcutClassScf[] = "scrfile";
inline constexpr char kShortcutClassFolder[] = "FolderShortcut";

// Per-program icon records and the icon handler's crash guard.
inline constexpr char kHandlerDataKey[] = "HandlerData";
inline constexpr char kHandlerExeKey[] = "HandlerData\\exe";
// Subkey of kProductKey for an extension without its dot.
inline constexpr char kHandlerExtensionKeyFormat[] = "HandlerData\\%s";
inline constexpr char kShieldsDownValue[] = "ShieldsDown"; // "1" no shield, "0" shields
inline constexpr char kIntegrityKey[] = "HandlerData\\$integrity$";
inline constexpr char kLastCallValue[] = "LastCall";
inline constexpr char kLastCallGil[] = "GIL";
inline constexpr char kLastCallExt[] = "EXT";
inline constexpr char kLastGilObjectValue[] = "LastGILObject";
inline constexpr char kLastExtObjectValue[] = "LastEXTObject";
inline constexpr char kLastGilObjectOkValue[] = "LastGILObjectOK";
inline constexpr char kLastExtObjectOkValue[] = "LastEXTObjectOK";
inline constexpr char kHandlerDisabledValue[] = "HandlerDisabled";

// Desktop options written by the control panel.
inline constexpr char kDesktopKey[] = "Desktop";
inline constexpr char kTextColorsValue[] = "Text Colors"; // TextColorSettings, REG_BINARY 12
inline constexpr char kDesktopFlagsValue[] = "Desktop";   // DesktopFlags, REG_BINARY 4

// Desktop animation: the key's default value is AnimationSettings (REG_DWORD);
// the key's presence alone means animation is configured.
inline constexpr char kAnimationKey[] = "Animation";
inline constexpr char kAnimationFlagsValue[] = "Flags"; // REG_DWORD
inline constexpr uint32_t kAnimationNoSizeNotice = 1;   // in kAnimationFlagsValue

// ---------------------------------------------------------------------------
// Windows' own locations. Formats take a class identifier's text form (%s) or
// a drive letter (%c).

enum class Hive { ClassesRoot, CurrentUser, LocalMachine };

struct RegLocation {
    Hive hive;
    const char* path;
};

// Stock icons and object classes, values "%d"; deleted for the default.
inline constexpr RegLocation kShellIcons = {
    Hive::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons"};
inline constexpr char kShellIconValueFormat[] = "%d";
inline constexpr int kShortcutOverlayShellIcon = 29;

inline constexpr RegLocation kClassClsid = {Hive::ClassesRoot, "CLSID\\%s"};
inline constexpr char kInfoTipValue[] = "InfoTip";
inline constexpr char kOriginalInfoTipValue[] = "OriginalInfoTip";
inline constexpr char kOriginalIconValue[] = "OriginalIcon";
inline constexpr char kLocalizedStringValue[] = "LocalizedString";

// DefaultIcon keys: the default value and, for the Recycle Bin and Briefcase,
// "Empty" and "Full".
inline constexpr RegLocation kClassClsidDefaultIcon = {Hive::ClassesRoot, "CLSID\\%s\\DefaultIcon"};
inline constexpr RegLocation kUserClsid = {Hive::CurrentUser, "Software\\Classes\\CLSID\\%s"};
inline constexpr RegLocation kUserClsidDefaultIcon = {Hive::CurrentUser,
                                                      "Software\\Classes\\CLSID\\%s\\DefaultIcon"};
inline constexpr RegLocation kExplorerClsidDefaultIcon = {
    Hive::CurrentUser,
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CLSID\\%s\\DefaultIcon"};
inline constexpr char kEmptyValue[] = "Empty";
inline constexpr char kFullValue[] = "Full";

// Drive icons: older platforms, and per user on NT with the version 5 shell.
inline constexpr RegLocation kDriveIcons = {
    Hive::LocalMachine,
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons\\%c\\DefaultIcon"};
inline constexpr RegLocation kUserDriveIcons = {
    Hive::CurrentUser, "Software\\Classes\\Applications\\Explorer.exe\\Drives\\%c\\DefaultIcon"};

// File types: HKCR\<extension> names the class, whose DefaultIcon holds the icon
// ("%1": each file's own image).
inline constexpr RegLocation kFileClassDefaultIcon = {Hive::ClassesRoot, "%s\\DefaultIcon"};
inline constexpr char kEachFileIcon[] = "%1";

// Shortcut arrow on or off.
inline constexpr RegLocation kLnkFileClass = {Hive::ClassesRoot, "lnkfile"};
inline constexpr RegLocation kPifFileClass = {Hive::ClassesRoot, "piffile"};
inline constexpr char kIsShortcutValue[] = "IsShortcut";

// Context-menu extension of the Internet Explorer desktop item; %s is our key name.
inline constexpr char kInternetExplorerClsidText[] = "{871C5380-42A0-1069-A2EA-08002B30309D}";
inline constexpr RegLocation kInternetExplorerMenuHandler = {
    Hive::CurrentUser, "Software\\Classes\\CLSID\\{871C5380-42A0-1069-A2EA-08002B30309D}"
                       "\\shellex\\ContextMenuHandlers\\%s"};

// Icon size (decimal text, 32 when missing; 48 on Vista) and color depth.
inline constexpr RegLocation kWindowMetrics = {Hive::CurrentUser,
                                               "Control Panel\\desktop\\WindowMetrics"};
inline constexpr char kShellIconSizeValue[] = "Shell Icon Size";
inline constexpr char kShellIconBppValue[] = "Shell Icon BPP";
inline constexpr int kDefaultShellIconSize = 32;
inline constexpr int kVistaShellIconSize = 48;

// "Hide inactive icons" of the notification area (XP and Vista), REG_DWORD.
inline constexpr RegLocation kExplorer = {Hive::CurrentUser,
                                          "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer"};
inline constexpr char kEnableAutoTrayValue[] = "EnableAutoTray";

inline constexpr RegLocation kCursors = {Hive::CurrentUser, "Control Panel\\Cursors"};

// The color dialog's custom colors: REG_BINARY, 16 COLORREFs.
inline constexpr RegLocation kAppearance = {Hive::CurrentUser, "Control Panel\\Appearance"};
inline constexpr char kCustomColorsValue[] = "CustomColors";
inline constexpr size_t kCustomColorsSize = 64;

inline constexpr RegLocation kExplorerAdvanced = {
    Hive::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced"};
inline constexpr char kListviewShadowValue[] = "ListviewShadow"; // REG_DWORD

// Desktop items shown or hidden on Vista, one DWORD per class text form.
inline constexpr RegLocation kHideDesktopIcons = {
    Hive::CurrentUser,
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\NewStartPanel"};

// Starts the tray program at logon.
inline constexpr RegLocation kRun = {Hive::LocalMachine,
                                     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"};
inline constexpr char kRunValue[] = "PDL";

// Desktop icon positions on XP.
inline constexpr RegLocation kDesktopBag = {
    Hive::CurrentUser, "Software\\Microsoft\\Windows\\Shell\\Bags\\1\\Desktop"};
inline constexpr char kItemPosValuePrefix[] = "ItemPos";

// Dialog font on multibyte systems; read only.
inline constexpr RegLocation kFontAssoc = {
    Hive::LocalMachine, "System\\CurrentControlSet\\control\\FontAssoc\\Associated DefaultFonts"};
inline constexpr char kFontPackageValue[] = "FontPackage";

// ---------------------------------------------------------------------------
// Desktop option values. Each is a little-endian block; Decode fails unless the
// size is exactly the layout's, and a failed decode means the default.

// ProductKey\Desktop "Desktop", REG_BINARY, 4 bytes. Missing: both off.
struct DesktopFlags {
    static constexpr uint32_t kSupportEnabled = 1u << 0;
    static constexpr uint32_t kTrayIconShown = 1u << 1;

    uint32_t bits = 0;

    bool SupportEnabled() const { return (bits & kSupportEnabled) != 0; }
    bool TrayIconShown() const { return (bits & kTrayIconShown) != 0; }
    void SetSupportEnabled(bool on) { Set(kSupportEnabled, on); }
    void SetTrayIconShown(bool on) { Set(kTrayIconShown, on); }

private:
    void Set(uint32_t bit, bool on) { bits = on ? (bits | bit) : (bits & ~bit); }
};
inline constexpr size_t kDesktopFlagsSize = 4;
static_assert(sizeof(DesktopFlags) == kDesktopFlagsSize, "DesktopFlags is 4 bytes");

// ProductKey\Desktop "Text Colors", REG_BINARY, 12 bytes. Missing: nothing custom.
struct TextColorSettings {
    static constexpr uint32_t kCustomTextColor = 1u << 0;
    static constexpr uint32_t kCustomBackground = 1u << 1;
    static constexpr uint32_t kTransparent = 1u << 2;
    static constexpr uint32_t kUseWindowsDefaults = 1u << 3;

    uint32_t flags = 0;           // offset 0
    uint32_t textColor = 0;       // offset 4, COLORREF
    uint32_t backgroundColor = 0; // offset 8, COLORREF

    bool Has(uint32_t flag) const { return (flags & flag) != 0; }
    void Set(uint32_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
};
inline constexpr size_t kTextColorSettingsSize = 12;
static_assert(sizeof(TextColorSettings) == kTextColorSettingsSize, "TextColorSettings is 12 bytes");
static_assert(offsetof(TextColorSettings, flags) == 0, "flags at 0");
static_assert(offsetof(TextColorSettings, textColor) == 4, "text color at 4");
static_assert(offsetof(TextColorSettings, backgroundColor) == 8, "background color at 8");

enum class AnimationMode : uint32_t {
    None = 0,       // "No animation"
    Individual = 1, // "Animate Individual Selection"
    All = 2,        // "Animate All"
    Rotation = 3,   // "Animate in Rotation"
};

// ProductKey\Animation default value, REG_DWORD.
struct AnimationSettings {
    static constexpr uint32_t kModeMask = 0x0Fu;
    static constexpr uint32_t kPlayUntilEnd = 1u << 8;
    static constexpr uint32_t kDoNotStop = 1u << 11;
    static constexpr int kLengthShift = 16;
    // Value of a key whose default value cannot be read.
    static constexpr uint32_t kUnreadableValue = 1;

    uint32_t value = 0;

    // The raw mode field; values above 3 are kept as found.
    uint32_t ModeBits() const { return value & kModeMask; }
    AnimationMode Mode() const { return static_cast<AnimationMode>(ModeBits()); }
    bool On() const { return ModeBits() != 0; }
    bool PlayUntilEnd() const { return (value & kPlayUntilEnd) != 0; }
    bool DoNotStop() const { return (value & kDoNotStop) != 0; }
    uint32_t PlayLengthMs() const { return value >> kLengthShift; }

    void SetMode(AnimationMode m) {
        value = (value & ~kModeMask) | (static_cast<uint32_t>(m) & kModeMask);
    }
    void SetPlayUntilEnd(bool on) {
        value = on ? (value | kPlayUntilEnd) : (value & ~kPlayUntilEnd);
    }
    void SetDoNotStop(bool on) { value = on ? (value | kDoNotStop) : (value & ~kDoNotStop); }
    // Lengths above 65535 ms do not fit the field and are clamped to it.
    void SetPlayLengthMs(uint32_t ms) {
        if (ms > 0xFFFFu)
            ms = 0xFFFFu;
        value = (value & 0xFFFFu) | (ms << kLengthShift);
    }
};
inline constexpr size_t kAnimationSettingsSize = 4;
static_assert(sizeof(AnimationSettings) == kAnimationSettingsSize, "AnimationSettings is a DWORD");

// Decode: false (out untouched) unless size is exactly the layout's size.
bool DecodeDesktopFlags(const void* data, size_t size, DesktopFlags* out);
bool DecodeTextColorSettings(const void* data, size_t size, TextColorSettings* out);
bool DecodeAnimationSettings(const void* data, size_t size, AnimationSettings* out);
// Encode: false when cap is smaller than the layout's size; writes exactly that size.
bool EncodeDesktopFlags(const DesktopFlags& in, void* out, size_t cap);
bool EncodeTextColorSettings(const TextColorSettings& in, void* out, size_t cap);
bool EncodeAnimationSettings(const AnimationSettings& in, void* out, size_t cap);

// "Software\Quillory\Pictora\Deskline" followed by "\" and subkey (none when
// subkey is null or empty). False when it does not fit.
bool ProductPath(const char* subkey, char* out, size_t cap);

} // namespace pdl::settings
