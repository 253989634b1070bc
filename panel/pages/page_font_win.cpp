// "Font" page (template 52): the icon title font of the shell's icon metrics.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "panel/frame_win.h"
#include "panel/pages/pages_win.h"
#include "panel/panel_state_win.h"
#include "resources/PDLPanel/panel_ids.h"

namespace pdl::panel {

namespace {

// The font the sample shows; replaced on every edit.
ScopedFont g_sampleFont;

// Zeroes the structure and sets cbSize before asking, because the call rejects a structure whose
// size field is not filled in. On false the font and spacing fields must not be used, so each
// caller tests the result first.
bool ReadIconMetrics(ICONMETRICSA* metrics) {
    std::memset(metrics, 0, sizeof *metrics);
    metrics->cbSize = sizeof *metrics;
    return ::SystemParametersInfoA(SPI_GETICONMETRICS, sizeof *metrics, metrics, 0) != FALSE;
}

// Falls back to 96 when the panel state holds no positive value. AddSizes divides by the result,
// so it must not become zero.
int Dpi() {
    return Panel().dpi > 0 ? Panel().dpi : 96;
}

// Takes over the four fields the page can edit. Both face arrays have to be LF_FACESIZE bytes
// long: this copy takes its length from the target, and ToLogFont does the same the other way
// round. Italic is reduced to 0 or 1, the same two values the check box writes.
TitleFont FromLogFont(const LOGFONTA& lf) {
    TitleFont f;
    f.weight = lf.lfWeight;
    f.italic = lf.lfItalic ? 1 : 0;
    f.height = lf.lfHeight;
    std::memcpy(f.face, lf.lfFaceName, sizeof f.face);
    f.face[sizeof f.face - 1] = '\0';
    return f;
}

// The edited fields over the font as the system has it, so the rest stays as read.
void ToLogFont(const TitleFont& f, LOGFONTA* lf) {
    lf->lfWeight = f.weight;
    lf->lfItalic = f.italic;
    lf->lfHeight = f.height;
    std::memcpy(lf->lfFaceName, f.face, sizeof lf->lfFaceName);
    // The copy takes the whole array, so the terminator is forced in case the source filled the
    // last byte.
    lf->lfFaceName[sizeof lf->lfFaceName - 1] = '\0';
}

// Point size of a height; a stored height out of any sane range shows as 8 points.
int PointSize(int32_t height) {
    // Either sign goes through the same conversion: at 96 dpi a height of -16 or 16 gives 16 * 72
    // / 96 = 12 points. Zero means "default height" to GDI and has no size of its own, hence 8.
    int size = height < 0 ? ::MulDiv(-height, 72, Dpi()) : height > 0 ? ::MulDiv(height, 72, Dpi())
                                                                       : 8;
    return size >= 1 && size <= 400 ? size : 8;
}

// CB_SELECTSTRING matches prefixes ("1" would pick "10"): the exact entry only.
void SelectExact(HWND combo, const char* text) {
    // Starting at -1 searches the whole list. When the text is not there the result is CB_ERR,
    // also -1, and CB_SETCURSEL with -1 clears the selection.
    const LRESULT at = ::SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(text));
    ::SendMessageA(combo, CB_SETCURSEL, at, 0);
}

// Skips an empty name and one already listed. The check is needed because the enumeration reports
// a face once for each character set it supports.
void AddFaceOnce(HWND combo, const char* face) {
    if (face[0] && ::SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(face)) == CB_ERR)
        ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face));
}

int CALLBACK AddFace(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM combo) {
    AddFaceOnce(reinterpret_cast<HWND>(combo), lf->lfFaceName);
    // A nonzero result keeps the enumeration going to the next face.
    return 1;
}

// Sizes stay in numeric order, each once.
void AddSizeOnce(HWND combo, int size) {
    // Relies on each entry carrying its size as item data and on the list being sorted already,
    // which holds as long as sizes are added through here. Adding 9 to 8, 10, 12 stops at 10 and
    // inserts at position 1; a size larger than all others runs to count and goes to the end.
    const int count = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
    int at = 0;
    for (; at < count; ++at) {
        const int listed = static_cast<int>(::SendMessageA(combo, CB_GETITEMDATA, at, 0));
        if (listed == size)
            return;
        if (listed > size)
            break;
    }
    char text[16];
    wsprintfA(text, "%d", size);
    const LRESULT added = ::SendMessageA(combo, CB_INSERTSTRING, at, reinterpret_cast<LPARAM>(text));
    // A negative result means the entry was not added, so there is nothing to attach the size to.
    if (added >= 0)
        ::SendMessageA(combo, CB_SETITEMDATA, added, size);
}

// A TrueType face scales to any size: the fixed list, then the enumeration stops.
int CALLBACK AddSizes(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD type, LPARAM combo) {
    HWND list = reinterpret_cast<HWND>(combo);
    if (type & TRUETYPE_FONTTYPE) {
        for (int size = 6; size <= 24; ++size)
            AddSizeOnce(list, size);
        // Zero ends the enumeration; the further styles and character sets of this face would add
        // nothing new.
        return 0;
    }
    // For a bitmap font the size comes from the character height without internal leading. With
    // tmHeight 16, leading 3 and 96 dpi that is (13 * 72 + 71) / 96 = 10, where plain division of
    // 936 would give 9.
    const int size = lf->lfHeight >= 0
                         ? ((tm->tmHeight - tm->tmInternalLeading) * 72 + 71) / Dpi()
                         : -lf->lfHeight;
    if (size > 0)
        AddSizeOnce(list, size);
    return 1;
}

// Rebuilds the list for the edited face and selects the edited height again, without changing that
// height. The selection is set by message, which sends no CBN_SELCHANGE, so OnCommand is not
// entered from here.
void FillSizes(HWND page) {
    const TitleFont& f = Panel().settings.titleFont.edited;
    HWND combo = ::GetDlgItem(page, IDC_FONT_SIZE);
    ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    LOGFONTA lf = {};
    // With DEFAULT_CHARSET and a face name the enumeration covers that face in all its character
    // sets.
    lf.lfCharSet = DEFAULT_CHARSET;
    std::memcpy(lf.lfFaceName, f.face, sizeof lf.lfFaceName);
    lf.lfFaceName[sizeof lf.lfFaceName - 1] = '\0';
    HDC dc = ::GetDC(page);
    ::EnumFontFamiliesExA(dc, &lf, AddSizes, reinterpret_cast<LPARAM>(combo), 0);
    ::ReleaseDC(page, dc);
    // A face the system cannot enumerate still shows its current size.
    const int current = PointSize(f.height);
    AddSizeOnce(combo, current);
    char text[16];
    wsprintfA(text, "%d", current);
    SelectExact(combo, text);
}

void RebuildSample(HWND page) {
    ICONMETRICSA metrics;
    LOGFONTA lf = {};
    // If the metrics cannot be read, the sample is built from a zeroed LOGFONTA plus the four
    // edited fields.
    if (ReadIconMetrics(&metrics))
        lf = metrics.lfFont;
    ToLogFont(Panel().settings.titleFont.edited, &lf);
    HFONT font = ::CreateFontIndirectA(&lf);
    // Without a new font the sample keeps the one it has.
    if (!font)
        return;
    ::SendDlgItemMessageA(page, IDC_FONT_SAMPLE, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // Comes after WM_SETFONT: the control uses the font without owning it, so the previous handle
    // may be given up only once the new one is set.
    g_sampleFont.Reset(font);
}

// When the metrics cannot be read, the setting keeps what it held before.
void LoadTitleFont() {
    ICONMETRICSA metrics;
    if (ReadIconMetrics(&metrics))
        Panel().settings.titleFont.Load(FromLogFont(metrics.lfFont));
}

void InitFontPage(HWND page) {
    PanelState& p = Panel();
    // Has to come first, since the face, size, check boxes and sample below are all taken from the
    // edited font.
    LoadTitleFont();
    const TitleFont& f = p.settings.titleFont.edited;
    HWND faces = ::GetDlgItem(page, IDC_FONT_FACE);
    if (p.controlFont) {
        ::SendMessageA(faces, WM_SETFONT, reinterpret_cast<WPARAM>(p.controlFont.Get()), FALSE);
        ::SendDlgItemMessageA(page, IDC_FONT_SIZE, WM_SETFONT,
                              reinterpret_cast<WPARAM>(p.controlFont.Get()), FALSE);
    }
    LOGFONTA all = {};
    // An empty face name with DEFAULT_CHARSET enumerates the installed families rather than the
    // styles of one.
    all.lfCharSet = DEFAULT_CHARSET;
    HDC dc = ::GetDC(page);
    ::EnumFontFamiliesExA(dc, &all, AddFace, reinterpret_cast<LPARAM>(faces), 0);
    ::ReleaseDC(page, dc);
    // A face the system no longer lists is still the current one.
    AddFaceOnce(faces, f.face);
    SelectExact(faces, f.face);
    ::CheckDlgButton(page, IDC_FONT_BOLD, f.weight > 500 ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(page, IDC_FONT_ITALIC, f.italic ? BST_CHECKED : BST_UNCHECKED);
    FillSizes(page);
    RebuildSample(page);
}

// The common end of each edit: the sample follows the new font, then the Apply state is worked out
// again.
void Edited(HWND page) {
    RebuildSample(page);
    RecomputeApply();
}

// Returns true for a notification that belongs to this page, even when it changes nothing, and
// FontPageProc passes that on as handled. Changes go to the edited font; the system is not touched
// until WriteTitleFont.
bool OnCommand(HWND page, WPARAM wParam) {
    TitleFont& f = Panel().settings.titleFont.edited;
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_FONT_FACE && code == CBN_SELCHANGE) {
        HWND combo = ::GetDlgItem(page, IDC_FONT_FACE);
        const LRESULT at = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
        char face[LF_FACESIZE * 2] = {};
        // A name of LF_FACESIZE characters or more would not fit the face field with its
        // terminator, so the choice is ignored and the old face stays.
        if (at < 0 || ::SendMessageA(combo, CB_GETLBTEXTLEN, at, 0) >= LF_FACESIZE)
            return true;
        ::SendMessageA(combo, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(face));
        std::memcpy(f.face, face, sizeof f.face);
        f.face[sizeof f.face - 1] = '\0';
        // The new face may come in other sizes. The height is kept, and FillSizes adds it to the
        // list if the face does not offer it.
        FillSizes(page);
        Edited(page);
        return true;
    }
    if (id == IDC_FONT_SIZE && code == CBN_SELCHANGE) {
        HWND combo = ::GetDlgItem(page, IDC_FONT_SIZE);
        const LRESULT at = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
        if (at < 0)
            return true;
        const int size = static_cast<int>(::SendMessageA(combo, CB_GETITEMDATA, at, 0));
        // A negative height asks for character height without leading. 10 points at 96 dpi become
        // -13, and PointSize turns -13 back into 10, so the same entry is selected later.
        if (size > 0)
            f.height = -::MulDiv(size, Dpi(), 72);
        Edited(page);
        return true;
    }
    if (code == BN_CLICKED && (id == IDC_FONT_BOLD || id == IDC_FONT_ITALIC)) {
        const bool on = ::IsDlgButtonChecked(page, id) == BST_CHECKED;
        // The page opens with Bold checked for a weight above 500, but a click stores exactly 700
        // or 400. A weight such as 600 therefore survives until the box is clicked.
        if (id == IDC_FONT_BOLD)
            f.weight = on ? FW_BOLD : FW_NORMAL;
        else
            f.italic = on ? 1 : 0;
        Edited(page);
        return true;
    }
    return false;
}

} // namespace

INT_PTR CALLBACK FontPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        InitPageDialog(page);
        InitFontPage(page);
        return TRUE;
    case WM_COMMAND:
        return OnCommand(page, wParam) ? TRUE : FALSE;
    case WM_CTLCOLORSTATIC:
        // Only the sample gets the window colours; other statics return FALSE and keep the
        // dialog's. This message is one where a dialog procedure returns its result, the brush,
        // directly. A system colour brush must not be deleted.
        if (reinterpret_cast<HWND>(lParam) == ::GetDlgItem(page, IDC_FONT_SAMPLE)) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
            ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
            return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_WINDOW));
        }
        return FALSE;
    case WM_DESTROY:
        g_sampleFont.Reset();
        return FALSE;
    }
    return FALSE;
}

// Only the title font changes: the spacing and wrapping are taken as the system
// has them now (the spacing may have been written just before in the same pass).
bool WriteTitleFont() {
    const TitleFont& f = Panel().settings.titleFont.edited;
    ICONMETRICSA metrics;
    // The structure is read afresh because the set call writes all of it. If the read fails
    // nothing is written, as zeroed spacing would otherwise reach the system.
    if (!ReadIconMetrics(&metrics))
        return false;
    ToLogFont(f, &metrics.lfFont);
    if (!::SystemParametersInfoA(SPI_SETICONMETRICS, sizeof metrics, &metrics,
                                 SPIF_UPDATEINIFILE))
        return false;
    // The metrics are already stored at this point, so the outcome of the broadcast does not
    // affect the result. The five seconds apply to each window in turn.
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETICONTITLELOGFONT, 0,
                          SMTO_ABORTIFHUNG, 5000, &ignored);
    return true;
}

} // namespace pdl::panel
