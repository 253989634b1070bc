/*
 * Turns journal entries into single text lines and back, compares snapshots, and works out part
 * names, all on strings in memory. Encoding and decoding mirror each other token for token:
 * EncodeBody and DecodeBody handle one plain entry, and EncodeEntry and DecodeEntry use them for
 * an entry alone or for the members of a group, so a change on one side needs its match on the
 * other. Tokens keeps a position in the line, which makes the order of its calls the grammar. The
 * decoders fill a local entry and hand it over at the end, so a refused line leaves the caller's
 * entry as it was.
 */
#include "config/change_journal.h"
#include "common/base/text.h"

#include <cstdlib>
#include <map>
#include <tuple>

namespace pdl::config::journal {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void PutHex(std::string& out, const std::string& bytes) {
    out += " x";
    // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 127: 0xE9 gives "e9", where a
    // negative char would index before kHex.
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
}

void PutNumber(std::string& out, uint64_t n) {
    out += ' ';
    out += std::to_string(n);
}

// "-" absent, "?" not known, else "TYPE xDATA".
void PutState(std::string& out, const State& s) {
    // Tested before `present`, because a state that is not known says nothing about presence, type
    // or data.
    if (!s.known) {
        out += " ?";
    } else if (!s.present) {
        out += " -";
    } else {
        PutNumber(out, s.type);
        PutHex(out, s.data);
    }
}

int Digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    // Lower case only, as kHex writes it; an upper case digit makes the token invalid.
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads the tokens of one line in order.
class Tokens {
public:
    explicit Tokens(const std::string& line) : line_(line) {}

    bool Next(std::string* out) {
        // A space at this point means an empty token, from two spaces in a row or one at the
        // start, which the encoder never writes.
        if (pos_ >= line_.size() || line_[pos_] == ' ')
            return false;
        const size_t end = line_.find(' ', pos_);
        const size_t stop = end == std::string::npos ? line_.size() : end;
        *out = line_.substr(pos_, stop - pos_);
        pos_ = end == std::string::npos ? line_.size() : end + 1;
        return true;
    }
    bool Hex(std::string* out, size_t maxBytes = kMaxTextBytes) {
        std::string t;
        // The digits must pair up and the length is checked before anything is decoded. "x" alone
        // is valid and gives an empty string; "x4142" gives the two bytes "AB".
        if (!Next(&t) || t.empty() || t[0] != 'x' || (t.size() - 1) % 2 ||
            (t.size() - 1) / 2 > maxBytes)
            return false;
        out->clear();
        for (size_t i = 1; i < t.size(); i += 2) {
            const int hi = Digit(t[i]), lo = Digit(t[i + 1]);
            if (hi < 0 || lo < 0)
                return false;
            *out += static_cast<char>(hi * 16 + lo);
        }
        return true;
    }
    bool Number(uint64_t* out) {
        std::string t;
        // With 19 digits at most, the largest value is 9999999999999999999, which is below 2^64,
        // so the sum further down cannot overflow.
        if (!Next(&t) || t.empty() || t.size() > 19)
            return false;
        uint64_t n = 0;
        for (char c : t) {
            if (c < '0' || c > '9')
                return false;
            n = n * 10 + static_cast<uint64_t>(c - '0');
        }
        *out = n;
        return true;
    }
    bool StateOf(State* s) {
        // A state is one token or two. The first is read to see which, and the mark lets Number
        // read it again when it turns out to be the type.
        const size_t mark = pos_;
        std::string t;
        if (!Next(&t))
            return false;
        *s = State();
        if (t == "?") {
            s->known = false;
            return true;
        }
        // A fresh State is already known and absent, so "-" needs nothing more set.
        if (t == "-")
            return true;
        pos_ = mark;
        uint64_t type = 0;
        // Data may be a whole file, hence the limit of kMaxFileBytes in place of the smaller
        // default for texts.
        if (!Number(&type) || type > 0xFFFFFFFFu || !Hex(&s->data, kMaxFileBytes))
            return false;
        s->present = true;
        s->type = static_cast<uint32_t>(type);
        return true;
    }
    bool AtEnd() const { return pos_ >= line_.size(); }

private:
    // A reference, not a copy: the string must outlive the reader, which is why DecodeEntry keeps
    // `body` in a local of its own.
    const std::string& line_;
    size_t pos_ = 0;
};

using ItemId = std::tuple<char, uint32_t, std::string, std::string>;

// The identity by which two snapshots are matched. Path and name are lowered, so a different
// spelling of the same key still pairs up, while type and root keep apart equal paths of different
// kinds or roots.
ItemId IdOf(const Item& item) {
    return ItemId(static_cast<char>(item.type), item.root, AsciiLower(item.path), AsciiLower(item.name));
}

// An entry's tokens from "E" to its ".".
void EncodeBody(std::string& out, const Entry& entry) {
    out += "E";
    // A negative time would turn into a huge unsigned number that DecodeBody refuses as above
    // kMaxTime, so it is written as 0.
    PutNumber(out, static_cast<uint64_t>(entry.time < 0 ? 0 : entry.time));
    PutHex(out, entry.kind);
    PutHex(out, entry.object);
    PutNumber(out, entry.items.size());
    for (const Item& item : entry.items) {
        out += ' ';
        out += static_cast<char>(item.type);
        if (item.type == ItemType::Move) {
            PutHex(out, item.path);
            PutHex(out, item.name);
            continue;
        }
        // The fields depend on the type, and DecodeBody reads them by the same rule. A value that
        // was absent and is now type 1 with one byte reads "V 1 x61 x62 - 1 x63": root, path,
        // name, before, after. A file has no root, and only a value has a name here.
        if (item.type != ItemType::File)
            PutNumber(out, item.root);
        PutHex(out, item.path);
        if (item.type == ItemType::Value)
            PutHex(out, item.name);
        PutState(out, item.before);
        PutState(out, item.after);
    }
    out += " .";
}

// One entry's tokens from "E" to its "."; `limit` bounds the counts it believes.
bool DecodeBody(Tokens& t, size_t limit, Entry* out) {
    std::string word;
    uint64_t time = 0, count = 0;
    Entry e;
    // An item takes more than one character, so a count above the line's length cannot be true; it
    // is refused here, before the loop believes it.
    if (!t.Next(&word) || word != "E" || !t.Number(&time) || !t.Hex(&e.kind) || !t.Hex(&e.object) ||
        !t.Number(&count) || time > static_cast<uint64_t>(kMaxTime) || count > kMaxItems ||
        count > limit)
        return false;
    e.time = static_cast<int64_t>(time);
    for (uint64_t i = 0; i < count; ++i) {
        Item item;
        if (!t.Next(&word) || word.size() != 1)
            return false;
        // Checked before the cast, so that item.type holds nothing but one of the four
        // enumerators.
        if (word[0] != 'K' && word[0] != 'V' && word[0] != 'F' && word[0] != 'M')
            return false;
        item.type = static_cast<ItemType>(word[0]);
        if (item.type == ItemType::Move) {
            // A move needs both of its paths, whereas the name of a value may be empty further
            // down, since that means the key's default value.
            if (!t.Hex(&item.path) || item.path.empty() || !t.Hex(&item.name) || item.name.empty())
                return false;
            e.items.push_back(std::move(item));
            continue;
        }
        uint64_t root = 0;
        if (item.type != ItemType::File && (!t.Number(&root) || root > kLocalMachine32))
            return false;
        item.root = static_cast<uint32_t>(root);
        if (!t.Hex(&item.path) || item.path.empty())
            return false;
        if (item.type == ItemType::Value && !t.Hex(&item.name))
            return false;
        if (!t.StateOf(&item.before) || !t.StateOf(&item.after))
            return false;
        e.items.push_back(std::move(item));
    }
    if (!t.Next(&word) || word != ".")
        return false;
    *out = std::move(e);
    return true;
}

} // namespace

std::string EncodeEntry(const Entry& entry) {
    std::string out;
    // The form follows from `members` alone. In a group the entry's own items are not written, and
    // EncodeBody does not look at a member's own members, so groups must not be nested.
    if (entry.members.empty()) {
        EncodeBody(out, entry);
    } else {
        out = "G";
        PutNumber(out, static_cast<uint64_t>(entry.time < 0 ? 0 : entry.time));
        PutHex(out, entry.kind);
        PutHex(out, entry.object);
        PutNumber(out, entry.members.size());
        for (const Entry& member : entry.members) {
            out += ' ';
            EncodeBody(out, member);
        }
        out += " .";
    }
    out += "\n";
    return out;
}

bool DecodeEntry(const std::string& line, Entry* out) {
    if (line.empty() || line.back() != '\n')
        return false;
    const std::string body = line.substr(0, line.size() - 1);
    Tokens t(body);
    Entry e;
    if (body.compare(0, 2, "E ") == 0) {
        if (!DecodeBody(t, body.size(), &e) || !t.AtEnd())
            return false;
        *out = std::move(e);
        return true;
    }
    std::string word;
    uint64_t time = 0, count = 0;
    // A count of 0 is refused because EncodeEntry writes an entry without members in the "E" form.
    if (!t.Next(&word) || word != "G" || !t.Number(&time) || !t.Hex(&e.kind) || !t.Hex(&e.object) ||
        !t.Number(&count) || time > static_cast<uint64_t>(kMaxTime) || count == 0 ||
        count > kMaxItems || count > body.size())
        return false;
    e.time = static_cast<int64_t>(time);
    for (uint64_t i = 0; i < count; ++i) {
        Entry member;
        if (!DecodeBody(t, body.size(), &member))
            return false;
        e.members.push_back(std::move(member));
    }
    if (!t.Next(&word) || word != "." || !t.AtEnd())
        return false;
    *out = std::move(e);
    return true;
}

std::vector<Entry> DecodeJournal(const std::string& text, size_t* dropped) {
    std::vector<Entry> entries;
    size_t bad = 0, start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // The newline stays with its line. A last line without one is handed on as it is, and
        // DecodeEntry refuses it; a lone newline counts as a dropped line too.
        const size_t stop = end == std::string::npos ? text.size() : end + 1;
        Entry e;
        if (DecodeEntry(text.substr(start, stop - start), &e))
            entries.push_back(std::move(e));
        else
            ++bad;
        start = stop;
    }
    if (dropped)
        *dropped = bad;
    return entries;
}

std::vector<JournalLine> SplitJournal(const std::string& text) {
    std::vector<JournalLine> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const size_t stop = end == std::string::npos ? text.size() : end + 1;
        JournalLine line;
        line.text = text.substr(start, stop - start);
        // A refused line keeps an empty entry, so `whole` must be looked at before `entry`. The
        // text holds the exact bytes either way, and JoinJournal builds the part from the texts
        // alone.
        line.whole = DecodeEntry(line.text, &line.entry);
        lines.push_back(std::move(line));
        start = stop;
    }
    return lines;
}

std::string JoinJournal(const std::vector<JournalLine>& lines) {
    std::string text;
    for (const JournalLine& line : lines)
        text += line.text;
    return text;
}

bool NotAJournal(const std::vector<JournalLine>& lines) {
    // An empty part is a journal with nothing in it yet, not a foreign file.
    if (lines.empty())
        return false;
    for (const JournalLine& line : lines)
        if (line.whole || StartsLikeAJournal(line.text.data(), line.text.size()))
            return false;
    return true;
}

bool StartsLikeAJournal(const char* head, size_t size) {
    // With size 0 `head` is not read. A single "E" does not count, as the space after it is
    // needed.
    return size == 0 || (size >= 2 && (head[0] == 'E' || head[0] == 'G') && head[1] == ' ');
}

bool WithinPath(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.size() < folder.size() ||
        AsciiLower(path.substr(0, folder.size())) != AsciiLower(folder))
        return false;
    // The prefix must end at a folder boundary: "C:\Icons2" begins with "C:\Icons" but is not
    // under it. A folder that already ends in a backslash, such as "C:\", has its boundary inside
    // the prefix.
    return path.size() == folder.size() || path[folder.size()] == '\\' || folder.back() == '\\';
}

void MovePaths(Snapshot* snapshot, const std::string& from, const std::string& to) {
    // From "C:\Old" to "C:\New", the item "C:\New\a.ico" becomes "C:\Old\a.ico", so that
    // DiffSnapshots finds the same identity in both snapshots.
    for (Item& item : *snapshot)
        if (item.type == ItemType::File && WithinPath(item.path, to))
            item.path = from + item.path.substr(to.size());
}

int JournalPartNumber(const std::string& fileName, bool* temporary) {
    const std::string name = AsciiLower(fileName);
    const std::string head = "journal.";
    if (name.compare(0, head.size(), head) != 0 || name.size() < head.size() + 3)
        return -1;
    const std::string rest = name.substr(head.size());
    const bool tmp = rest.size() >= 3 && rest.compare(rest.size() - 3, 3, "tmp") == 0;
    if (!tmp && rest.compare(rest.size() - 3, 3, "txt") != 0)
        return -1;
    // Set before the number is checked, so it means something only when the result is not -1.
    if (temporary)
        *temporary = tmp;
    if (rest.size() == 3)
        return kCurrentPart;
    const std::string digits = rest.substr(0, rest.size() - 4);
    // "journal.12.txt" leaves "12.txt" as `rest` and "12" as `digits`. No leading zero means one
    // name for each number, and nine digits stay below both the int limit and kCurrentPart.
    if (rest[rest.size() - 4] != '.' || digits.empty() || digits.size() > 9 || digits[0] == '0')
        return -1;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string JournalPartName(int number, bool temporary) {
    const char* ending = temporary ? "tmp" : "txt";
    if (number == kCurrentPart)
        return std::string("journal.") + ending;
    return "journal." + std::to_string(number) + "." + ending;
}

bool StartsNewPart(uint64_t partBytes, size_t lineBytes) {
    // An empty part takes a line of any size, or a line above the limit would never find a place.
    // A part filled to exactly kRotateBytes is still allowed.
    return partBytes > 0 && partBytes + lineBytes > kRotateBytes;
}

bool SameState(const State& a, const State& b) {
    if (!a.known || !b.known)
        return false;
    if (a.present != b.present)
        return false;
    // Between two absent states, type and data do not count.
    return !a.present || (a.type == b.type && a.data == b.data);
}

std::vector<Item> DiffSnapshots(const Snapshot& before, const Snapshot& after) {
    std::map<ItemId, Item> merged;
    std::vector<ItemId> order;
    // An item only the first snapshot saw keeps the default after state: absent.
    for (const Item& b : before) {
        const ItemId id = IdOf(b);
        // The map sorts by identity, so `order` keeps the sequence in which items were first seen.
        // For a duplicate in the first snapshot the earliest one stays.
        if (merged.emplace(id, b).second)
            order.push_back(id);
    }
    for (const Item& a : after) {
        const ItemId id = IdOf(a);
        auto found = merged.find(id);
        if (found == merged.end()) {
            Item fresh = a;
            fresh.before = State();
            // A snapshot holds its state in `before`, so for an item seen only afterwards that
            // state moves to `after`, and `before` becomes absent.
            fresh.after = a.before;
            merged.emplace(id, fresh);
            order.push_back(id);
        } else {
            found->second.after = a.before;
        }
    }
    std::vector<Item> changed;
    for (const ItemId& id : order) {
        Item& item = merged[id];
        // SameState calls two unknown states different, so without this test a file too big to
        // keep in both snapshots would be listed as changed each time. When just one side is
        // unknown the item is listed.
        const bool bothUnknown = !item.before.known && !item.after.known;
        if (!bothUnknown && !SameState(item.before, item.after))
            changed.push_back(item);
    }
    return changed;
}

} // namespace pdl::config::journal
