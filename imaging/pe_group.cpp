// Group icons of 32-bit and 64-bit executables, and the entry point that tells
// PE from NE files. Every offset comes from the file and is checked before use;
// the resource tree is walked to a fixed depth, so loops in it cannot recur.
#include "imaging/group_icon.h"
#include "imaging/icon_library.h"

#include <algorithm>
#include <new>

namespace pdl::imaging {

namespace detail {

// Turns the raw group bytes into entries with no image yet, for ResolvePendingImage to fill and
// FinishPendingGroup to assemble. `pending` should be fresh, because its staged data is not
// cleared here.
bool LoadPendingGroup(const uint8_t* group, size_t got, PendingGroup& pending) {
    if (got < kIconHeaderSize)
        return false;
    const size_t count = ReadU16(group + 4);
    // The count is limited before the entries are copied, since `images` has room for
    // kMaxGroupImages. `got` must cover every entry, so a group cut off by the end of the file is
    // refused.
    if (count > kMaxGroupImages || got < kIconHeaderSize + count * kGroupEntrySize)
        return false;
    // Summed in 64 bits, so large 32-bit sizes cannot wrap round to zero.
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        PendingImage& image = pending.images[i];
        std::memcpy(&image.entry, group + kIconHeaderSize + i * kGroupEntrySize, kGroupEntrySize);
        image.resolved = false;
        image.position = 0;
        image.stageOffset = 0;
        image.size = 0;
        image.hotX = image.hotY = 0;
        sum += image.entry.bytesInImage;
    }
    pending.count = count;
    // A group with no entries, or whose entries all give size 0, is refused.
    return sum != 0;
}

// Checks one image, copies it to the end of the stage and marks entry `i` as resolved. Any failure
// leaves the entry unresolved, and both Extract methods then give up the whole group.
GroupResult ResolvePendingImage(ByteSource& source, uint64_t position, uint64_t size,
                                PendingGroup& pending, size_t i, GroupKind kind) {
    // Data never comes from beyond the file, so a hostile size cannot make us allocate.
    const uint64_t fileSize = source.Size();
    // The position is compared with the file size before the subtraction, which would otherwise
    // wrap. The upper limit also keeps the later casts to size_t exact.
    if (size < 4 || position > fileSize || size > fileSize - position || size > 0x7FFFFFFFu)
        return GroupResult::Failed;
    PendingImage& image = pending.images[i];
    // A cursor resource starts with its hot spot, two 16-bit values, and the image follows. A
    // cursor at 1000 with 308 bytes becomes an image at 1004 with 304. Asking for 8 bytes leaves
    // at least 4 for the image.
    if (kind == GroupKind::Cursor) {
        uint8_t hot[4];
        if (size < 8 || !source.ReadExact(position, hot, sizeof hot))
            return GroupResult::Failed;
        image.hotX = ReadU16(hot);
        image.hotY = ReadU16(hot + 2);
        position += sizeof hot;
        size -= sizeof hot;
    }
    // Entries that name the same image share its one staged copy.
    for (size_t j = 0; j < pending.count; ++j) {
        // The stored position and size are those after the hot spot was skipped, so they compare
        // with the adjusted values here. The hot spot was already set for this entry and is not
        // taken from the other one.
        const PendingImage& other = pending.images[j];
        if (other.resolved && other.position == position && other.size == size) {
            image.resolved = true;
            image.position = position;
            image.stageOffset = other.stageOffset;
            image.size = other.size;
            return GroupResult::Ok;
        }
    }
    const size_t at = pending.stage.Size();
    // Each growth of the stage passes this check, so `at` stays within the limit and the
    // subtraction cannot wrap.
    if (size > kMaxGroupFileSize - at)
        return GroupResult::Failed;
    if (!pending.stage.Resize(at + static_cast<size_t>(size)))
        return GroupResult::OutOfMemory;
    // The pointer is taken after Resize, which may move the block. For the same reason entries
    // keep an offset into the stage and not a pointer.
    uint8_t* data = pending.stage.Data() + at;
    if (!source.ReadExact(position, data, static_cast<size_t>(size)))
        return GroupResult::Failed;
    // One image that is neither a bitmap nor a PNG fails the group; it is not just skipped.
    if (!IsBitmapImageData(data, static_cast<size_t>(size)) &&
        !IsPngData(data, static_cast<size_t>(size)))
        return GroupResult::Failed;
    image.resolved = true;
    image.position = position;
    image.stageOffset = at;
    image.size = static_cast<size_t>(size);
    return GroupResult::Ok;
}

namespace {

// A cursor file's entry: the group gives 16-bit sizes (the height doubled), so
// the size comes from the image itself; planes and bit count hold the hot spot.
void CursorEntry(const PendingImage& p, const uint8_t* data, IconDirEntry& entry) {
    uint32_t width = 0, height = 0, bits = 0;
    if (!ImageDimensions(data, p.size, width, height, bits)) {
        // The fallback reads the start of the group entry as two 16-bit values. A stored 32 by 64
        // gives 32 by 32, as the height covers both the colour image and its mask.
        uint8_t raw[kGroupEntrySize]; // 16-bit width, then 16-bit height
        std::memcpy(raw, &p.entry, sizeof raw);
        width = ReadU16(raw);
        height = ReadU16(raw + 2) / 2u;
    }
    // The file format has one byte per side and writes 256 as 0, so 48 stays 48 and 256 becomes 0.
    entry.width = width >= 256 ? 0 : static_cast<uint8_t>(width);
    entry.height = height >= 256 ? 0 : static_cast<uint8_t>(height);
    // 4 bits give 16 colours. From 8 bits up the count does not fit the byte and is given as 0.
    entry.colorCount = bits && bits < 8 ? static_cast<uint8_t>(1u << bits) : 0;
    entry.reserved = 0;
    entry.planes = p.hotX;
    entry.bitCount = p.hotY;
}

} // namespace

// Builds the finished file from the resolved entries, in the group's order. Entries without an
// image are dropped, and the call fails only if none is left, the file would be too large or
// assembly fails.
GroupResult FinishPendingGroup(PendingGroup& pending, IconFile& out, GroupKind kind) {
    IconImage images[kMaxGroupImages];
    size_t n = 0;
    uint64_t total = kIconHeaderSize;
    for (size_t i = 0; i < pending.count; ++i) {
        const PendingImage& p = pending.images[i];
        if (!p.resolved)
            continue;
        IconImage& image = images[n++];
        // These pointers lead into the stage, so it must not be resized until AssembleIconFile is
        // done.
        image.data = pending.stage.Data() + p.stageOffset;
        image.size = p.size;
        if (kind == GroupKind::Cursor)
            CursorEntry(p, image.data, image.entry);
        else
            std::memcpy(&image.entry, &p.entry, 12);
        // A shared image is counted once for each entry that uses it, so the total can exceed the
        // size of the stage.
        total += kIconEntrySize + p.size;
    }
    if (n == 0 || total > kMaxGroupFileSize)
        return GroupResult::Failed;
    if (!AssembleIconFile(images, n, out))
        return GroupResult::OutOfMemory;
    if (kind == GroupKind::Cursor)
        WriteU16(out.Data() + 2, kIconTypeCursor);
    return GroupResult::Ok;
}

// Equal ids are ordered by slot, because std::sort does not keep their original order. FirstIdSlot
// then finds the earliest resource of an id, with its later ones right behind it.
void SortIdSlots(IdSlot* slots, size_t count) {
    std::sort(slots, slots + count, [](const IdSlot& a, const IdSlot& b) {
        return a.id != b.id ? a.id < b.id : a.slot < b.slot;
    });
}

// The slots must already be sorted by SortIdSlots. A missing id returns `count`, so callers can
// test for it with one comparison, even after adding a rank.
size_t FirstIdSlot(const IdSlot* slots, size_t count, uint32_t id) {
    const IdSlot* at = std::lower_bound(slots, slots + count, id,
                                        [](const IdSlot& a, uint32_t v) { return a.id < v; });
    return at != slots + count && at->id == id ? static_cast<size_t>(at - slots) : count;
}

namespace {

// The high bit has two uses: in an entry's first field it marks a text name, in the second a
// subdirectory. The other 31 bits are an offset from the start of the resource tree.
constexpr uint32_t kSubdirectory = 0x80000000u;
constexpr uint32_t kTypeCursor = 1;
constexpr uint32_t kTypeIcon = 3;
constexpr uint32_t kTypeGroupCursor = 12;
constexpr uint32_t kTypeGroupIcon = 14;
constexpr size_t kDirHeaderSize = 16;
constexpr size_t kDirEntrySize = 8;
// A root directory with more text-named types than this is treated as a failure.
constexpr size_t kMaxRootNamedEntries = 64;

// Reads the resource tree of one PE file. Open must succeed before any other method is used, as it
// sets the section table and the base that all offsets in the tree count from.
class PeFile {
public:
    PeFile(ByteSource& source, const uint8_t* header, uint64_t headerOffset)
        : source_(source), header_(header), headerOffset_(headerOffset) {}

    GroupResult Open() {
        const uint16_t machine = Field16(4);
        sections_ = Field16(6);
        // The optional header starts at 24, after the 4-byte signature and the 20-byte file
        // header. With an optional header of 224 bytes the section table is at 248, counted from
        // the signature.
        sectionTableOffset_ = 24u + Field16(20);
        // The optional header's magic also marks 64-bit files of other machines.
        const bool is64 = machine == 0x8664 || Field16(24) == 0x20B;
        // The resource entry of the data directory lies 16 bytes further on in the 64-bit layout,
        // whose optional header has wider fields.
        const uint32_t resourceRva = Field32(is64 ? 152 : 136);
        // No resource directory at all: a plain failure, not a damaged tree.
        if (sections_ == 0 || resourceRva == 0)
            return GroupResult::Failed;
        // The whole section table, read from the file: 64-bit files often keep
        // their resource section's header beyond the first header bytes read.
        const size_t tableSize = static_cast<size_t>(sections_) * kSectionSize;
        if (!sectionTable_.Allocate(tableSize))
            return GroupResult::OutOfMemory;
        // A partial read is enough: the rest of the block stays zero, and a zero section matches
        // no address.
        if (source_.ReadAt(headerOffset_ + sectionTableOffset_, sectionTable_.Data(), tableSize) ==
            0)
            return GroupResult::Failed;
        return RvaToPosition(resourceRva, base_) ? GroupResult::Ok : GroupResult::Failed;
    }

    // The first section in table order whose end lies beyond the address; table
    // bytes beyond the end of the file count as zero.
    bool RvaToPosition(uint32_t rva, uint64_t& position) const {
        for (uint32_t i = 0; i < sections_; ++i) {
            const uint8_t* s = sectionTable_.Data() + kSectionSize * i;
            const uint64_t virtualSize = ReadU32(s + 8);
            const uint64_t virtualAddress = ReadU32(s + 12);
            const uint64_t raw = ReadU32(s + 20);
            // Added in 64 bits, so a section near the top of the address range does not wrap. For
            // a section at 0x3000 of size 0x1000 with raw data at 0x1200, address 0x3010 gives
            // position 0x1210.
            if (virtualAddress + virtualSize > rva) {
                // The address may lie below the section's start, as only its end was tested. The
                // result must then not fall below zero.
                if (raw + rva < virtualAddress)
                    return false;
                position = raw + rva - virtualAddress;
                return true;
            }
        }
        return false;
    }

    // Reads a whole directory (header and entries) at `offset` from the base.
    GroupResult ReadDirectory(uint32_t offset, IconFile& dir, size_t& named,
                              size_t& numbered) const {
        uint8_t head[kDirHeaderSize];
        // The flag is masked off, so callers can pass an entry's offset field as it stands. Offset
        // 0 is the root.
        const uint64_t position = base_ + (offset & ~kSubdirectory);
        if (!source_.ReadExact(position, head, sizeof head))
            return GroupResult::Failed;
        named = ReadU16(head + 12);
        numbered = ReadU16(head + 14);
        // Both counts are 16-bit, so a directory takes at most 1 MiB. The second read includes the
        // header again, which keeps entry i at kDirHeaderSize + i * kDirEntrySize for all users of
        // the block.
        const size_t size = kDirHeaderSize + (named + numbered) * kDirEntrySize;
        if (!dir.Allocate(size))
            return GroupResult::OutOfMemory;
        return source_.ReadExact(position, dir.Data(), size) ? GroupResult::Ok
                                                             : GroupResult::Failed;
    }

    // A directory entry's name: a counted UTF-16 text or a number.
    GroupResult EntryName(uint32_t nameOrId, char* name, size_t cap) const {
        if (!(nameOrId & kSubdirectory)) {
            NumberedName(nameOrId, name, cap);
            return GroupResult::Ok;
        }
        const uint64_t at = base_ + (nameOrId & ~kSubdirectory);
        uint8_t length[2];
        if (!source_.ReadExact(at, length, sizeof length))
            return GroupResult::Failed;
        size_t n = 0;
        // Characters are read one by one and only as many as fit, so a large stored length costs
        // nothing extra. A longer name is cut and still succeeds.
        for (size_t i = 0; i < ReadU16(length) && n + 1 < cap; ++i) {
            uint8_t c[2];
            if (!source_.ReadExact(at + 2 + 2 * i, c, sizeof c))
                return GroupResult::Failed;
            const uint16_t ch = ReadU16(c);
            name[n++] = ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '?';
        }
        name[n] = '\0';
        return GroupResult::Ok;
    }

    uint64_t Base() const { return base_; }
    ByteSource& Source() const { return source_; }

    // The data entry of the first language under a name entry's offset.
    GroupResult FirstLanguageData(uint32_t nameOffset, uint64_t& position, uint32_t& size) const {
        if (!(nameOffset & kSubdirectory))
            return GroupResult::CascadeLimit;
        // The header and its first entry are read together, since no later language is used.
        uint8_t lang[kDirHeaderSize + kDirEntrySize];
        if (!source_.ReadExact(base_ + (nameOffset & ~kSubdirectory), lang, sizeof lang))
            return GroupResult::Failed;
        if (ReadU16(lang + 12) + ReadU16(lang + 14) == 0)
            return GroupResult::Failed;
        const uint32_t dataOffset = ReadU32(lang + kDirHeaderSize + 4);
        if (dataOffset & kSubdirectory)
            return GroupResult::CascadeLimit;
        uint8_t data[16];
        if (!source_.ReadExact(base_ + dataOffset, data, sizeof data))
            return GroupResult::Failed;
        size = ReadU32(data + 4);
        // The data entry is found by its offset in the tree, but it gives its data as an address
        // in the loaded image, which must go through the section table. Neither position nor size
        // is checked against the file here.
        return RvaToPosition(ReadU32(data), position) ? GroupResult::Ok : GroupResult::Failed;
    }

private:
    // A field beyond the header bytes that were read counts as zero, which Open then takes as an
    // absent value.
    uint32_t Field16(size_t at) const {
        return at + 2 <= kExeHeaderRead ? ReadU16(header_ + at) : 0;
    }
    uint32_t Field32(size_t at) const {
        return at + 4 <= kExeHeaderRead ? ReadU32(header_ + at) : 0;
    }

    static constexpr size_t kSectionSize = 40;

    ByteSource& source_;
    const uint8_t* header_;
    uint64_t headerOffset_;
    uint32_t sections_ = 0;
    size_t sectionTableOffset_ = 0;
    IconFile sectionTable_; // used as a plain zero-filled block
    uint64_t base_ = 0;
};

// Finds the numbered root entry of `type`; false when there is none.
bool FindRootType(const IconFile& root, size_t named, size_t numbered, uint32_t type,
                  uint32_t& offset) {
    // Text-named entries come first in a directory, so the search starts behind them.
    for (size_t i = named; i < named + numbered; ++i) {
        const uint8_t* e = root.Data() + kDirHeaderSize + i * kDirEntrySize;
        if (ReadU32(e) == type) {
            offset = ReadU32(e + 4);
            return true;
        }
    }
    return false;
}

} // namespace

namespace {

class PeGroupSet : public GroupSet {
public:
    // PeFile is given this object's own `header_`, which is filled only afterwards in the body.
    // That works because its constructor just stores the pointer, and it also means the object
    // must stay where it was built.
    PeGroupSet(ByteSource& source, const uint8_t* header, uint64_t headerOffset, GroupKind kind)
        : source_(source), pe_(source, header_, headerOffset), kind_(kind),
          groupType_(kind == GroupKind::Cursor ? kTypeGroupCursor : kTypeGroupIcon),
          imageType_(kind == GroupKind::Cursor ? kTypeCursor : kTypeIcon) {
        std::memcpy(header_, header, kExeHeaderRead);
    }

    GroupResult Count(int& count) override {
        const GroupResult r = OpenGroups();
        if (r == GroupResult::Ok)
            count = static_cast<int>(groupCount_);
        else if (r == kNoGroups)
            count = 0;
        // kNoGroups is internal: here it becomes a count of 0 with Ok, while Name and Extract turn
        // it into Failed.
        return r == kNoGroups ? GroupResult::Ok : r;
    }

    GroupResult Name(int index, char* name, size_t cap) override {
        const GroupResult r = OpenGroups();
        if (r != GroupResult::Ok)
            return r == kNoGroups ? GroupResult::Failed : r;
        if (index < 0 || static_cast<size_t>(index) >= groupCount_)
            return GroupResult::Failed;
        return pe_.EntryName(ReadU32(GroupEntry(index)), name, cap);
    }

    GroupResult Extract(int index, IconFile& out) override;

private:
    // OpenGroups' answer for a file without a group type: no groups to count,
    // none to extract.
    static constexpr GroupResult kNoGroups = static_cast<GroupResult>(-1);

    // Makes no check of its own: callers must have compared `index` with `groupCount_` after a
    // successful OpenGroups.
    const uint8_t* GroupEntry(int index) const {
        return groups_.Data() + kDirHeaderSize + static_cast<size_t>(index) * kDirEntrySize;
    }
    GroupResult OpenGroups();
    GroupResult OpenIcons();

    ByteSource& source_;
    uint8_t header_[kExeHeaderRead];
    PeFile pe_;
    GroupKind kind_;
    uint32_t groupType_, imageType_;
    bool groupsTried_ = false, iconsTried_ = false;
    GroupResult groupsResult_ = GroupResult::Failed, iconsResult_ = GroupResult::Failed;
    IconFile root_;
    size_t rootNamed_ = 0, rootNumbered_ = 0;
    IconFile groups_;
    size_t groupCount_ = 0;
    // The icon type's entries, sorted by id; only as many entries, from the
    // first, as the directory has numbered ones are looked at.
    IconFile icons_;
    IconFile iconIndex_; // IdSlot records
    size_t iconSlots_ = 0;
};

// Opens the file, the root and then the group directory, each step needing the one before. The
// outcome is kept, failures included, so later calls neither read again nor retry.
GroupResult PeGroupSet::OpenGroups() {
    if (groupsTried_)
        return groupsResult_;
    groupsTried_ = true;
    groupsResult_ = [&] {
        GroupResult r = pe_.Open();
        if (r != GroupResult::Ok)
            return r;
        if ((r = pe_.ReadDirectory(0, root_, rootNamed_, rootNumbered_)) != GroupResult::Ok)
            return r;
        if (rootNamed_ > kMaxRootNamedEntries)
            return GroupResult::Failed;
        uint32_t groupsOffset = 0;
        if (!FindRootType(root_, rootNamed_, rootNumbered_, groupType_, groupsOffset))
            return kNoGroups;
        if (!(groupsOffset & kSubdirectory))
            return GroupResult::CascadeLimit;
        size_t named = 0, numbered = 0;
        if ((r = pe_.ReadDirectory(groupsOffset, groups_, named, numbered)) != GroupResult::Ok)
            return r;
        // Groups with text names and with numbers are both counted, and an index runs through them
        // in directory order.
        groupCount_ = named + numbered;
        return GroupResult::Ok;
    }();
    return groupsResult_;
}

// Uses the root directory that OpenGroups read, so it must come after a successful call of that.
// It is put off until the first Extract, as counting and naming do not need the icons.
GroupResult PeGroupSet::OpenIcons() {
    if (iconsTried_)
        return iconsResult_;
    iconsTried_ = true;
    iconsResult_ = [&] {
        uint32_t iconsOffset = 0;
        if (!FindRootType(root_, rootNamed_, rootNumbered_, imageType_, iconsOffset))
            return GroupResult::Failed;
        if (!(iconsOffset & kSubdirectory))
            return GroupResult::CascadeLimit;
        size_t named = 0, numbered = 0;
        const GroupResult r = pe_.ReadDirectory(iconsOffset, icons_, named, numbered);
        if (r != GroupResult::Ok)
            return r;
        if (!iconIndex_.Allocate((numbered ? numbered : 1) * sizeof(IdSlot)))
            return GroupResult::OutOfMemory;
        auto* slots = reinterpret_cast<IdSlot*>(iconIndex_.Data());
        for (size_t e = 0; e < numbered; ++e)
            slots[e] = {ReadU32(icons_.Data() + kDirHeaderSize + e * kDirEntrySize),
                        static_cast<uint32_t>(e)};
        iconSlots_ = numbered;
        SortIdSlots(slots, numbered);
        return GroupResult::Ok;
    }();
    return iconsResult_;
}

// Repeated ids are handled differently from NeGroupSet::Extract: all entries with one id get the
// same image here, not successive ones.
GroupResult PeGroupSet::Extract(int index, IconFile& out) {
    GroupResult r = OpenGroups();
    if (r != GroupResult::Ok)
        return r == kNoGroups ? GroupResult::Failed : r;
    if (index < 0 || static_cast<size_t>(index) >= groupCount_)
        return GroupResult::Failed;

    // Only the first language of a group is ever used.
    uint64_t position = 0;
    uint32_t size = 0;
    if ((r = pe_.FirstLanguageData(ReadU32(GroupEntry(index) + 4), position, size)) !=
        GroupResult::Ok)
        return r;
    uint8_t group[kGroupReadSize];
    // The stated size of the group is not used. A fixed amount is read, and LoadPendingGroup
    // checks that the entries fit in what arrived.
    const size_t got = source_.ReadAt(position, group, sizeof group);
    PendingGroup pending;
    if (got < kGroupEntrySize || !LoadPendingGroup(group, got, pending))
        return GroupResult::Failed;
    if ((r = OpenIcons()) != GroupResult::Ok)
        return r;

    // Each entry takes the first icon entry of its id; they are visited in
    // directory order, as a walk of the directory would.
    const auto* slots = reinterpret_cast<const IdSlot*>(iconIndex_.Data());
    uint32_t visit[kMaxGroupImages];
    size_t visits = 0;
    for (size_t i = 0; i < pending.count; ++i) {
        const size_t k = FirstIdSlot(slots, iconSlots_, pending.images[i].entry.id);
        // An id the directory lacks is passed over, and its entry will be missing from the result.
        if (k < iconSlots_)
            visit[visits++] = slots[k].slot;
    }
    std::sort(visit, visit + visits);
    // Group ids 7, 2, 7 with 2 in slot 0 and 7 in slot 3 give visits 3, 0, 3, then 0, 3 after
    // sorting and removing repeats. Slot 3 then serves the first and third entries.
    visits = static_cast<size_t>(std::unique(visit, visit + visits) - visit);
    for (size_t v = 0; v < visits; ++v) {
        const uint8_t* icon = icons_.Data() + kDirHeaderSize + size_t{visit[v]} * kDirEntrySize;
        const uint32_t id = ReadU32(icon);
        for (size_t i = 0; i < pending.count; ++i) {
            if (pending.images[i].resolved || pending.images[i].entry.id != id)
                continue;
            if ((r = pe_.FirstLanguageData(ReadU32(icon + 4), position, size)) != GroupResult::Ok)
                return r;
            // The size comes from the data entry, not from the group entry as in NE files. The
            // second entry of an id finds the image already staged and shares it.
            if ((r = ResolvePendingImage(source_, position, size, pending, i, kind_)) !=
                GroupResult::Ok)
                return r;
        }
    }
    return FinishPendingGroup(pending, out, kind_);
}

} // namespace

// Returns null when memory runs out; otherwise the caller owns the object, and `source` must
// outlive it.
GroupSet* NewPeGroupSet(ByteSource& source, const uint8_t* header, uint64_t headerOffset,
                        GroupKind kind) {
    return new (std::nothrow) PeGroupSet(source, header, headerOffset, kind);
}

// Writes "#" and the decimal number, cut to fit: 123 with a `cap` of 4 gives "#12". `cap` must be
// at least 1.
void NumberedName(uint32_t id, char* name, size_t cap) {
    char digits[12];
    size_t n = 0;
    // Digits come out lowest first and are written back in reverse. The loop runs at least once,
    // so 0 gives "#0", and a 32-bit number needs at most 10 of the 12 places.
    do {
        digits[n++] = static_cast<char>('0' + id % 10);
        id /= 10;
    } while (id && n < sizeof digits);
    size_t at = 0;
    if (at + 1 < cap)
        name[at++] = '#';
    while (n && at + 1 < cap)
        name[at++] = digits[--n];
    name[at] = '\0';
}

} // namespace detail

GroupIconReader::~GroupIconReader() {
    // The reader is the sole owner of the set that Open created; deleting null is harmless if
    // there was none.
    delete set_;
}

// Chooses the set by the signature, once: later calls return the stored result. Ok is returned
// only with a non-null `set_`, so the other methods use it without a test.
GroupResult GroupIconReader::Open() {
    if (opened_)
        return openResult_;
    opened_ = true;
    openResult_ = GroupResult::Failed;
    uint8_t at60[4];
    // The 32-bit value at offset 60 of the DOS header gives the position of the NE or PE header.
    if (!source_.ReadExact(60, at60, sizeof at60))
        return openResult_;
    const uint64_t headerOffset = ReadU32(at60);
    uint8_t header[detail::kExeHeaderRead];
    // The full header size must be readable, so a file that ends sooner is refused. Both kinds of
    // set copy this local buffer.
    if (!source_.ReadExact(headerOffset, header, sizeof header))
        return openResult_;
    if (header[0] == 'N' && header[1] == 'E')
        set_ = detail::NewNeGroupSet(source_, header, headerOffset, kind_);
    else if (header[0] == 'P' && header[1] == 'E')
        set_ = detail::NewPeGroupSet(source_, header, headerOffset, kind_);
    else
        return openResult_;
    openResult_ = set_ ? GroupResult::Ok : GroupResult::OutOfMemory;
    return openResult_;
}

// Gives -1 for a file that cannot be read and 0 for one that simply has no groups.
int GroupIconReader::Count() {
    int count = -1;
    return Open() == GroupResult::Ok && set_->Count(count) == GroupResult::Ok ? count : -1;
}

GroupResult GroupIconReader::Extract(int index, IconFile& out) {
    // Cleared first, so no failure leaves an earlier icon in `out`.
    out.Reset();
    if (index < 0)
        return GroupResult::Failed;
    const GroupResult r = Open();
    return r == GroupResult::Ok ? set_->Extract(index, out) : r;
}

bool GroupIconReader::Name(int index, char* name, size_t cap) {
    if (!name || cap == 0)
        return false;
    // Set before the file is touched, so a negative index or a file that does not open leaves an
    // empty name.
    name[0] = '\0';
    return index >= 0 && Open() == GroupResult::Ok &&
           set_->Name(index, name, cap) == GroupResult::Ok;
}

// Each of these three functions builds a reader for one call and parses the file anew. For several
// calls on one file, a single GroupIconReader keeps its opened tables.
GroupResult ExtractGroupIcon(ByteSource& source, int index, IconFile& out) {
    return GroupIconReader(source).Extract(index, out);
}

int CountGroupIcons(ByteSource& source) {
    return GroupIconReader(source).Count();
}

bool GroupIconName(ByteSource& source, int index, char* name, size_t cap) {
    return GroupIconReader(source).Name(index, name, cap);
}

} // namespace pdl::imaging
