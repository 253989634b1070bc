// The setup registers the context-menu handler under every special item's class:
// its list (tools/installer/registration.nsh) holds each class identifier the
// special item table has on any system.
#include "common/record/special_items.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// Brings identifiers to one case, so that hex digits spelled differently in the script and the
// table still match. The cast matters because toupper is undefined for a negative char.
std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::set<std::string> RegisteredClasses() {
    std::ifstream in(pdl::test::SourcePath("tools/installer/registration.nsh"));
    std::stringstream text;
    text << in.rdbuf();
    std::set<std::string> out;
    std::string line;
    std::istringstream lines(text.str());
    while (std::getline(lines, line)) {
        // The searched text is 11 characters long and ends with the opening brace, so at + 10 is
        // that brace. The 38 characters from there are one identifier: 32 hex digits, 4 hyphens
        // and 2 braces.
        const size_t at = line.find("${MACRO} \"{");
        if (at != std::string::npos)
            out.insert(Upper(line.substr(at + 10, 38)));
    }
    return out;
}

TEST(RegistrationList, EverySpecialItemClassIsRegistered) {
    const std::set<std::string> registered = RegisteredClasses();
    // An unreadable script gives an empty set; stopping here reports that once instead of once per
    // row.
    ASSERT_FALSE(registered.empty());
    struct System {
        const char* name;
        bool nt, xp, vista;
    } systems[] = {{"Windows 98", false, false, false},
                   {"Windows 2000", true, false, false},
                   {"Windows XP", true, true, false},
                   {"Windows Vista", true, true, true}};
    for (const System& s : systems) {
        pdl::VersionFacts facts{};
        facts.platformId = s.nt ? 2 : 1;
        facts.major = s.vista ? 6 : (s.nt ? 5 : 4);
        // The Vista entry has xp set too and must be kept out of the first branch: XP becomes 5.1,
        // Vista 6.0, 2000 5.0 and 98 4.10.
        facts.minor = s.xp && !s.vista ? 1 : (s.nt ? 0 : 10);
        facts.shellMajor = s.vista ? 6 : 5;
        pdl::PlatformInfo platform = pdl::PlatformFromFacts(facts);
        const pdl::SpecialItemTable table = pdl::BuildSpecialItemTable(platform);
        for (const auto& row : table.rows) {
            // A row without an identifier has nothing to register; looked up, its empty text would
            // fail the test.
            if (!row.classIdText[0])
                continue;
            EXPECT_TRUE(registered.count(Upper(row.classIdText)))
                << s.name << ": " << row.classIdText << " is not in registration.nsh";
        }
    }
}

} // namespace
