/*
 * Applies icon choices and renames to .lnk and .url files in a temporary folder, then reads the
 * files back to see what changed and what survived. A test makes a file, describes it in an
 * AppearanceContext with Fill and Choose, and passes that to the writer, which also updates the
 * context: the stored icon path, the object path and the title. Fill resets the whole context, so
 * Choose has to come after it. MakeLink and ReadLink go through the shell's own link object and
 * need COM initialized on the calling thread, which neither does.
 */
#include "config/icon_writers_win.h"

#include <shlobj.h>

#include <cstring>

#include "common/base/scoped_win.h"
#include "tests/config/writer_test_support_win.h"

namespace pdl::test {
namespace {

// The starting values, empty strings with index -1, are what a link that could not be loaded
// reports, so they differ from a link with icon index 0.
struct LinkFields {
    std::string path, args, icon, dir, description;
    int index = -1;
    int show = 0;
};

// Fills in the fields that an icon change must not touch and sets no icon location, so a new link
// starts with an empty one. Returns false if the link object cannot be created or the file cannot
// be saved.
bool MakeLink(const std::string& file, const std::string& target, const std::string& args) {
    ComPtr<IShellLinkA> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  link.PutVoid())))
        return false;
    link->SetPath(target.c_str());
    link->SetArguments(args.c_str());
    link->SetWorkingDirectory("C:\\windows");
    link->SetDescription("kept description");
    link->SetShowCmd(SW_SHOWMINNOACTIVE);
    ComPtr<IPersistFile> pf;
    link->QueryInterface(IID_IPersistFile, pf.PutVoid());
    // IPersistFile takes wide paths only; the length of -1 converts the terminator too.
    WCHAR w[MAX_PATH];
    ::MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, w, MAX_PATH);
    return pf && SUCCEEDED(pf->Save(w, TRUE));
}

// Loads the link without resolving it, so the fields are those stored in the file and the target
// need not exist.
LinkFields ReadLink(const std::string& file) {
    LinkFields f;
    ComPtr<IShellLinkA> link;
    ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                       link.PutVoid());
    ComPtr<IPersistFile> pf;
    link->QueryInterface(IID_IPersistFile, pf.PutVoid());
    WCHAR w[MAX_PATH];
    ::MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, w, MAX_PATH);
    if (FAILED(pf->Load(w, STGM_READ)))
        return f;
    char buf[MAX_PATH] = "";
    // SLGP_RAWPATH returns the path as stored, with environment variables left unexpanded.
    link->GetPath(buf, MAX_PATH, nullptr, SLGP_RAWPATH);
    f.path = buf;
    link->GetArguments(buf, MAX_PATH);
    f.args = buf;
    link->GetWorkingDirectory(buf, MAX_PATH);
    f.dir = buf;
    link->GetDescription(buf, MAX_PATH);
    f.description = buf;
    link->GetShowCmd(&f.show);
    int index = -1;
    // The buffer still holds the description. Clearing it makes a link without an icon location
    // read as empty even if the call writes nothing.
    buf[0] = '\0';
    link->GetIconLocation(buf, MAX_PATH, &index);
    f.icon = buf;
    f.index = index;
    return f;
}

// The context lives through a whole test, so a second apply starts from what the first one wrote
// into it.
class ShortcutWriter : public WriterTest {
protected:
    // Display name and original title both become the file name without folder and extension,
    // "Notes" for Notes.lnk, so no rename is requested until a test changes displayName.
    void Fill(const std::string& path, uint32_t flags) {
        ctx_ = AppearanceContext{};
        ctx_.object.kind = ObjectKind::Shortcut;
        ctx_.object.descriptionId = DescriptionId::File;
        ctx_.object.typeFlags = flags;
        std::strcpy(ctx_.object.objectPath, path.c_str());
        std::string name = path.substr(path.rfind('\\') + 1);
        name = name.substr(0, name.rfind('.'));
        std::strcpy(ctx_.object.displayName, name.c_str());
        std::strcpy(ctx_.object.originalTitle, name.c_str());
    }
    // Selects the icon in slot 0 and marks it committed. The custom path is set only for a custom
    // choice; after another choice it keeps its earlier text.
    void Choose(int choice) {
        ctx_.icons.choice[0] = choice;
        ctx_.icons.committed[0] = 1;
        if (choice == kChoiceCustom)
            std::strcpy(ctx_.icons.customPath[0], icon_.c_str());
    }
    AppearanceContext ctx_;
};

TEST_F(ShortcutWriter, LinkKeepsTargetAndArguments) {
    const std::string lnk = temp_.File("Notes.lnk");
    const std::string target = temp_.File("notes.txt");
    WriteFileBytes(target, {'x'});
    ASSERT_TRUE(MakeLink(lnk, target, "/read-only"));
    // This is what the shell reports for the untouched link, so the later check holds whatever
    // value it returns for SW_SHOWMINNOACTIVE.
    const int shownBefore = ReadLink(lnk).show;
    Fill(lnk, kTypeShortcut);

    Choose(kChoiceCustom);
    ASSERT_EQ(config::ApplyShortcutIcon(ctx_), 1);
    LinkFields f = ReadLink(lnk);
    // The link points to the stored copy, while the last selection below remembers the user's own
    // file and index.
    EXPECT_EQ(f.icon, ctx_.icons.storedPath);
    EXPECT_EQ(f.index, 0);
    EXPECT_EQ(f.path, target);
    EXPECT_EQ(f.args, "/read-only");
    EXPECT_EQ(f.dir, "C:\\windows");
    EXPECT_EQ(f.description, "kept description");
    EXPECT_EQ(f.show, shownBefore);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER,
                      "Software\\Quillory\\Pictora\\Deskline\\LastSelection\\Shortcut", "lnkfile"),
              icon_ + ",0");
    // Kept because f is read again below; going back to the default must also delete this copy.
    const std::string copy = f.icon;

    // The default: an empty location, so the shell shows the target's icon again.
    Choose(kChoiceDefault);
    ASSERT_EQ(config::ApplyShortcutIcon(ctx_), 1);
    f = ReadLink(lnk);
    EXPECT_EQ(f.icon, "");
    EXPECT_EQ(f.path, target);
    EXPECT_EQ(f.args, "/read-only");
    EXPECT_EQ(Attributes(copy), INVALID_FILE_ATTRIBUTES);
}

// A .url file is an INI file, so the icon is two keys in its main section. The URL and the
// unrelated [Extra] section must come through both applies.
TEST_F(ShortcutWriter, InternetShortcut) {
    const std::string url = temp_.File("Example.url");
    const std::string text =
        "[InternetShortcut]\r\nURL=http://example.com/\r\n[Extra]\r\nKey=1\r\n";
    WriteFileBytes(url, std::vector<unsigned char>(text.begin(), text.end()));
    Fill(url, kTypeInternetShortcut);

    Choose(kChoiceCustom);
    ASSERT_EQ(config::ApplyShortcutIcon(ctx_), 1);
    EXPECT_EQ(ReadIni(url, "InternetShortcut", "IconFile"), ctx_.icons.storedPath);
    EXPECT_EQ(ReadIni(url, "InternetShortcut", "IconIndex"), "0");
    EXPECT_EQ(ReadIni(url, "InternetShortcut", "URL"), "http://example.com/");
    EXPECT_EQ(ReadIni(url, "Extra", "Key"), "1");

    Choose(kChoiceDefault);
    ASSERT_EQ(config::ApplyShortcutIcon(ctx_), 1);
    // Here the default is an explicit location, url.dll with index 0, not an empty one as for a
    // .lnk. It is compared as a full path, with %windir% already expanded.
    char urlDll[MAX_PATH];
    ::ExpandEnvironmentStringsA("%windir%\\system32\\url.dll", urlDll, sizeof urlDll);
    EXPECT_EQ(ReadIni(url, "InternetShortcut", "IconFile"), urlDll);
    EXPECT_EQ(ReadIni(url, "InternetShortcut", "IconIndex"), "0");
    EXPECT_EQ(ReadIni(url, "Extra", "Key"), "1");
    EXPECT_TRUE(FilesIn(StoreFolder(), "sysicon*").empty());
}

TEST_F(ShortcutWriter, Renaming) {
    const std::string folder = temp_.File("A");
    ::CreateDirectoryA(folder.c_str(), nullptr);
    const std::string lnk = folder + "\\A.lnk";
    ASSERT_TRUE(MakeLink(lnk, "C:\\windows\\notepad.exe", ""));
    WriteFileBytes(folder + "\\Taken.lnk", {'x'});

    struct Case {
        const char* name;
        UINT message;
    } failures[] = {{"Taken", 2158}, {"bad\\name", 2159}, {"..", 2159}};
    // Each refused name must return 0, show exactly one message and leave the link in place: 2158
    // for a name already taken, 2159 for one that cannot be a file name.
    for (const Case& c : failures) {
        Fill(lnk, kTypeShortcut);
        std::strcpy(ctx_.object.displayName, c.name);
        // The list gathers messages across calls, so it is emptied before each case is counted.
        ShownMessages().clear();
        EXPECT_EQ(config::ApplyShortcutIcon(ctx_), 0) << c.name;
        ASSERT_EQ(ShownMessages().size(), 1u) << c.name;
        EXPECT_EQ(ShownMessages()[0].id, c.message) << c.name;
        EXPECT_EQ(ShownMessages()[0].caption, "Pictora");
        EXPECT_NE(Attributes(lnk), INVALID_FILE_ATTRIBUTES);
    }

    // Renaming "A" to "B" in a folder named "A" renames only the file.
    Fill(lnk, kTypeShortcut);
    std::strcpy(ctx_.object.displayName, "B");
    ASSERT_EQ(config::ApplyShortcutIcon(ctx_), 1);
    EXPECT_EQ(std::string(ctx_.object.objectPath), folder + "\\B.lnk");
    // The title follows the rename, so it matches displayName again when the next apply runs.
    EXPECT_STREQ(ctx_.object.originalTitle, "B");
    EXPECT_NE(Attributes(folder + "\\B.lnk"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Attributes(lnk), INVALID_FILE_ATTRIBUTES);
    // A second apply does not rename again.
    EXPECT_EQ(config::ApplyShortcutIcon(ctx_), 1);
}

// A folder shortcut is renamed as a folder; its TARGET.LNK keeps its name.
TEST_F(ShortcutWriter, FolderShortcutRenamesTheFolder) {
    const std::string folder = temp_.File("Old Place");
    ::CreateDirectoryA(folder.c_str(), nullptr);
    const std::string lnk = folder + "\\TARGET.LNK";
    ASSERT_TRUE(MakeLink(lnk, temp_.Path(), ""));
    // The context is filled by hand because Fill would take the title "TARGET" from the link file,
    // whereas here it is the folder's name.
    ctx_ = AppearanceContext{};
    ctx_.object.kind = ObjectKind::FolderShortcut;
    ctx_.object.descriptionId = DescriptionId::Folder;
    ctx_.object.typeFlags = kTypeShortcut;
    std::strcpy(ctx_.object.objectPath, lnk.c_str());
    std::strcpy(ctx_.object.originalTitle, "Old Place");
    std::strcpy(ctx_.object.displayName, "New Place");
    Choose(kChoiceCustom);
    ASSERT_EQ(config::ApplyIcon(ctx_), 1);
    // The object path must follow the renamed folder, and the icon has to be in the link at its
    // new place.
    const std::string moved = temp_.File("New Place") + "\\TARGET.LNK";
    EXPECT_EQ(std::string(ctx_.object.objectPath), moved);
    EXPECT_EQ(ReadLink(moved).icon, ctx_.icons.storedPath);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER,
                      "Software\\Quillory\\Pictora\\Deskline\\LastSelection\\Shortcut",
                      "FolderShortcut"),
              icon_ + ",0");
}

// An Installer shortcut's default is the icon the installer gave it.
TEST_F(ShortcutWriter, InstallerShortcutDefault) {
    const std::string lnk = temp_.File("Suite.lnk");
    ASSERT_TRUE(MakeLink(lnk, "C:\\windows\\notepad.exe", ""));
    Fill(lnk, kTypeShortcut | kTypeInstallerShortcut);
    // For this type the default writes the original path and index into the link; an ordinary link
    // would get an empty location.
    std::strcpy(ctx_.icons.originalPath, "C:\\windows\\Installer\\{P}\\suite.ico");
    ctx_.icons.originalIndex = 2;
    Choose(kChoiceDefault);
    ASSERT_EQ(config::ApplyShortcutIcon(ctx_), 1);
    const LinkFields f = ReadLink(lnk);
    EXPECT_EQ(f.icon, "C:\\windows\\Installer\\{P}\\suite.ico");
    EXPECT_EQ(f.index, 2);
}

// The original of a link that was never changed here is what it has: the user's
// own icon location stays, byte for byte; after a custom icon the original is the
// link's own empty location again.
TEST_F(ShortcutWriter, OriginalOfALinkNeverChangedChangesNothing) {
    const std::string lnk = temp_.File("Mine.lnk");
    ASSERT_TRUE(MakeLink(lnk, "C:\\windows\\notepad.exe", "/p"));
    {
        // Gives the link an icon location of its own before any apply. The block ends before the
        // file's bytes are read.
        ComPtr<IShellLinkA> link;
        ASSERT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                                 IID_IShellLinkA, link.PutVoid())));
        ComPtr<IPersistFile> pf;
        link->QueryInterface(IID_IPersistFile, pf.PutVoid());
        WCHAR w[MAX_PATH];
        ::MultiByteToWideChar(CP_ACP, 0, lnk.c_str(), -1, w, MAX_PATH);
        ASSERT_TRUE(SUCCEEDED(pf->Load(w, STGM_READWRITE)));
        link->SetIconLocation("C:\\icons\\Mine.ICO", 3);
        ASSERT_TRUE(SUCCEEDED(pf->Save(w, TRUE)));
    }
    const std::vector<unsigned char> user = ReadFileBytes(lnk);
    Fill(lnk, kTypeShortcut);
    // This differs from the location in the link, so the test would notice if the original path
    // were written into it.
    std::strcpy(ctx_.icons.originalPath, "C:\\windows\\notepad.exe");
    Choose(kChoiceOriginal);
    ASSERT_EQ(config::ApplyShortcutIcon(ctx_), 1);
    // Comparing bytes also catches a link that was saved again with the same fields.
    EXPECT_EQ(ReadFileBytes(lnk), user);
    EXPECT_EQ(ReadLink(lnk).icon, "C:\\icons\\Mine.ICO");

    Choose(kChoiceCustom);
    ASSERT_EQ(config::ApplyShortcutIcon(ctx_), 1);
    EXPECT_EQ(ReadLink(lnk).icon, ctx_.icons.storedPath);
    Choose(kChoiceOriginal);
    ASSERT_EQ(config::ApplyShortcutIcon(ctx_), 1);
    // After a custom icon the result is empty: neither Mine.ICO nor the notepad.exe path in
    // originalPath is written.
    EXPECT_EQ(ReadLink(lnk).icon, "");
    EXPECT_TRUE(FilesIn(StoreFolder(), "sysicon*").empty());
}

} // namespace
} // namespace pdl::test
