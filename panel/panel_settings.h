// The settings of every page as pairs of applied and edited value, and the rule
// that decides whether "A&pply" has something to write. Pure: no windows.h.
#pragma once

#include <cstdint>
#include <cstring>

namespace pdl::panel {

template <typename T> struct SettingPair {
    T applied{};
    T edited{};
    bool Pending() const { return !(applied == edited); }
    void Load(const T& value) { applied = edited = value; }
    void Commit() { applied = edited; }
};

// The icon title font fields the Font page edits.
struct TitleFont {
    int32_t weight = 400;
    uint8_t italic = 0;
    int32_t height = 0;
    char face[32] = {};
    bool operator==(const TitleFont& o) const {
        return weight == o.weight && italic == o.italic && height == o.height &&
               std::strncmp(face, o.face, sizeof face) == 0;
    }
};

// Overlay state: low 4 bits the choice, bit 4 "IsShortcut" missing, bit 7 pending.
constexpr uint32_t kOverlayChanged = 0x80;
enum Overlay : int {
    kOverlayShortcut = 0,
    kOverlayShare = 1,
    kOverlayShield = 2,
    kOverlayCount = 3
};

struct PanelSettings {
    // View page
    SettingPair<int32_t> colorDepth;
    SettingPair<bool> hideInactiveIcons; // XP and Vista
    SettingPair<bool> largeIcons;
    uint32_t overlays[kOverlayCount] = {};
    SettingPair<int32_t> spacingX, spacingY;
    // Font page; compared once the page exists
    bool fontPageCreated = false;
    SettingPair<TitleFont> titleFont;
    // Desktop page; compared once the page exists
    bool desktopPageCreated = false;
    SettingPair<bool> desktopSupport, trayIcon, animationOn;
    // Before Vista: the desktop component answered when last asked. Apply also has
    // work when the support box and this disagree.
    bool componentLoaded = false;
    SettingPair<uint32_t> animation;
    SettingPair<uint32_t> textColor, backColor;
    SettingPair<bool> transparent, useWindowsDefaults, dropShadow;
    SettingPair<uint8_t> desktopIcons; // Vista: six shown flags, bit per box
    SettingPair<bool> panelShortcut;   // Vista
    // System icons and cursors with a pending change
    int changedItems = 0;
};

struct PlatformSwitches {
    bool xpOrVista = false;
    bool vista = false;
};

// Any pair differs (the frame's "settings pending" test); the changed items not counted.
bool SettingsPending(const PanelSettings& s, const PlatformSwitches& platform);
// "A&pply" is enabled: a changed item, any pending setting, or the component's
// loaded state disagreeing with the support box.
bool ApplyEnabled(const PanelSettings& s, const PlatformSwitches& platform);
bool ComponentDisagrees(const PanelSettings& s, const PlatformSwitches& platform);
// After an Apply pass every edited value is the applied one.
void CommitSettings(PanelSettings& s);

} // namespace pdl::panel
