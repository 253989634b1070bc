// Group icons of 16-bit executables and icon libraries.
#include "imaging/group_icon.h"
#include "imaging/ne_resources.h"

#include <algorithm>
#include <new>

namespace pdl::imaging {

// Both offsets in the header count from the NE header, so `headerOffset` is added before reading.
// The table is read once as a single block, and the other methods work on that copy.
bool NeResourceTable::Load(ByteSource& source, const uint8_t* header, size_t headerSize,
                           uint64_t headerOffset) {
    if (headerSize < 40)
        return false;
    const uint32_t tableOffset = ReadU16(header + 36);
    const uint32_t residentNames = ReadU16(header + 38);
    // The table runs up to and including the byte at the resident-name table.
    if (residentNames < tableOffset + 1)
        return false;
    // With the table at 64 and the resident names at 100, the span is 37 bytes: table offsets 0 to
    // 36.
    const size_t span = residentNames - tableOffset + 1;
    if (span < 2 || !table_.Allocate(span))
        return false;
    if (!source.ReadExact(headerOffset + tableOffset, table_.Data(), span))
        return false;
    // The mask keeps the shift within 0 to 31, so a 16-bit value shifted by it in Resource fits 64
    // bits.
    shift_ = ReadU16(table_.Data()) & 31;
    return true;
}

// The cursor moves only when a record is returned, and then by at least 8 bytes, so a walk always
// ends. A returned record has its whole resource list inside the table, which Resource relies on.
NeResourceTable::Walk NeResourceTable::NextType(size_t& cursor, NeTypeRecord& record) const {
    const uint8_t* t = table_.Data();
    const size_t span = table_.Size();
    if (cursor == 0)
        cursor = 2;
    if (cursor + 2 > span)
        return Walk::Malformed;
    record.typeId = ReadU16(t + cursor);
    // Type ids 0 and 0x8000 both end the list.
    if ((record.typeId & 0x7FFF) == 0)
        return Walk::End;
    if (cursor + 8 > span)
        return Walk::Malformed;
    record.count = ReadU16(t + cursor + 2);
    record.first = cursor + 8;
    // A type at cursor 2 with 3 resources has its list at 10 to 45, and the next type starts at
    // 46.
    if (record.first + static_cast<size_t>(record.count) * 12 > span)
        return Walk::Malformed;
    cursor = record.first + static_cast<size_t>(record.count) * 12;
    return Walk::Record;
}

// Makes no range check: `record` must come from this table's NextType or FindType, and `i` must be
// below its count. With a shift of 4, a stored offset of 0x123 becomes position 0x1230.
NeResource NeResourceTable::Resource(const NeTypeRecord& record, size_t i) const {
    const uint8_t* r = table_.Data() + record.first + i * 12;
    NeResource res;
    res.position = static_cast<uint64_t>(ReadU16(r)) << shift_;
    res.length = static_cast<uint64_t>(ReadU16(r + 2)) << shift_;
    res.id = ReadU16(r + 6);
    return res;
}

// A text longer than the buffer is cut to cap - 1 characters and still counts as success, while
// one that runs past the table fails. Bytes outside printable ASCII become '?'.
bool NeResourceTable::NameAt(uint16_t offset, char* name, size_t cap) const {
    // A counted text at an offset from the start of the table.
    if (offset >= table_.Size() || cap == 0)
        return false;
    const size_t length = table_.Data()[offset];
    if (offset + 1 + length > table_.Size())
        return false;
    size_t n = 0;
    for (size_t i = 0; i < length && n + 1 < cap; ++i) {
        const uint8_t c = table_.Data()[offset + 1 + i];
        name[n++] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    name[n] = '\0';
    return true;
}

// After a false return `record` may hold leftovers of the last type visited, so it must not be
// used.
bool NeResourceTable::FindType(uint16_t typeId, NeTypeRecord& record, bool& malformed) const {
    malformed = false;
    size_t cursor = 0;
    for (;;) {
        switch (NextType(cursor, record)) {
        case Walk::Record:
            if (record.typeId == typeId)
                return true;
            break;
        case Walk::End:
            return false;
        case Walk::Malformed:
            malformed = true;
            return false;
        }
    }
}

namespace detail {

namespace {

class NeGroupSet : public GroupSet {
public:
    // The header is copied because the caller's buffer need not outlive the call. The source is
    // kept by reference and must outlive this object.
    NeGroupSet(ByteSource& source, const uint8_t* header, uint64_t headerOffset, GroupKind kind)
        : source_(source), headerOffset_(headerOffset), kind_(kind),
          groupType_(kind == GroupKind::Cursor ? kNeTypeGroupCursor : kNeTypeGroupIcon),
          imageType_(kind == GroupKind::Cursor ? kNeTypeCursor : kNeTypeIcon) {
        std::memcpy(header_, header, kExeHeaderRead);
    }

    // A file without groups counts as 0 and Ok; on failure `count` is left as it was.
    GroupResult Count(int& count) override {
        const GroupResult r = OpenGroups();
        if (r == kNoGroups) {
            count = 0;
            return GroupResult::Ok;
        }
        if (r == GroupResult::Ok)
            count = groups_.count;
        return r;
    }

    GroupResult Name(int index, char* name, size_t cap) override {
        if (OpenGroups() != GroupResult::Ok || index < 0 || index >= groups_.count)
            return GroupResult::Failed;
        // The id is either a number with its high bit set, so 0x8005 gives "#5", or the table
        // offset of a text name.
        const NeResource group = table_.Resource(groups_, static_cast<size_t>(index));
        if (group.id & 0x8000)
            NumberedName(group.id & 0x7FFF, name, cap);
        else if (!table_.NameAt(group.id, name, cap))
            return GroupResult::Failed;
        return GroupResult::Ok;
    }

    GroupResult Extract(int index, IconFile& out) override;

private:
    // A file whose table holds no group type, damaged nowhere.
    static constexpr GroupResult kNoGroups = static_cast<GroupResult>(-1);

    // The first answer is kept for the life of the object, failures included, so a damaged table
    // is not read again.
    GroupResult OpenGroups() {
        if (groupsTried_)
            return groupsResult_;
        groupsTried_ = true;
        bool malformed = false;
        if (!table_.Load(source_, header_, kExeHeaderRead, headerOffset_))
            groupsResult_ = GroupResult::Failed;
        else if (!table_.FindType(groupType_, groups_, malformed))
            groupsResult_ = malformed ? GroupResult::Failed : kNoGroups;
        else
            groupsResult_ = GroupResult::Ok;
        return groupsResult_;
    }
    GroupResult OpenIcons();

    ByteSource& source_;
    uint8_t header_[kExeHeaderRead];
    uint64_t headerOffset_;
    GroupKind kind_;
    uint16_t groupType_, imageType_;
    NeResourceTable table_;
    NeTypeRecord groups_, icons_;
    bool groupsTried_ = false, iconsTried_ = false;
    GroupResult groupsResult_ = GroupResult::Failed, iconsResult_ = GroupResult::Failed;
    IconFile iconIndex_; // IdSlot records of the icon resources, sorted by id
};

// Needs a successful OpenGroups first, since that loads `table_`.
GroupResult NeGroupSet::OpenIcons() {
    if (iconsTried_)
        return iconsResult_;
    iconsTried_ = true;
    bool malformed = false;
    if (!table_.FindType(imageType_, icons_, malformed))
        return iconsResult_ = GroupResult::Failed;
    // At least one slot is requested, so a type with no resources does not ask for an empty block.
    if (!iconIndex_.Allocate((icons_.count ? icons_.count : 1) * sizeof(IdSlot)))
        return iconsResult_ = GroupResult::OutOfMemory;
    auto* slots = reinterpret_cast<IdSlot*>(iconIndex_.Data());
    for (size_t r = 0; r < icons_.count; ++r)
        slots[r] = {table_.Resource(icons_, r).id, static_cast<uint32_t>(r)};
    SortIdSlots(slots, icons_.count);
    return iconsResult_ = GroupResult::Ok;
}

GroupResult NeGroupSet::Extract(int index, IconFile& out) {
    if (OpenGroups() != GroupResult::Ok || index < 0 || index >= groups_.count)
        return GroupResult::Failed;
    const NeResource group = table_.Resource(groups_, static_cast<size_t>(index));
    uint8_t bytes[kGroupReadSize];
    // A short read is accepted here; LoadPendingGroup checks `got` against the entry count.
    const size_t got = source_.ReadAt(group.position, bytes, sizeof bytes);
    PendingGroup pending;
    if (!LoadPendingGroup(bytes, got, pending))
        return GroupResult::Failed;
    const GroupResult opened = OpenIcons();
    if (opened != GroupResult::Ok)
        return opened == GroupResult::OutOfMemory ? opened : GroupResult::Failed;

    // Walking the icon resources in table order, each resource takes the first
    // entry of its id still without an image: the k-th entry of an id gets the
    // k-th resource of that id. Visited in table order, as that walk would.
    const auto* slots = reinterpret_cast<const IdSlot*>(iconIndex_.Data());
    struct Visit {
        uint32_t resource;
        uint32_t entry;
    } visit[kMaxGroupImages];
    size_t visits = 0;
    for (size_t i = 0; i < pending.count; ++i) {
        // Ids stand in the table with their high bit set.
        const uint16_t id = static_cast<uint16_t>(pending.images[i].entry.id | 0x8000);
        // For entry ids 3, 5, 3 the ranks are 0, 0, 1, so the last entry takes the second resource
        // numbered 3.
        size_t rank = 0;
        for (size_t j = 0; j < i; ++j)
            rank += static_cast<uint16_t>(pending.images[j].entry.id | 0x8000) == id;
        const size_t k = FirstIdSlot(slots, icons_.count, id) + rank;
        // The rank can run past the last resource of this id into the next id, or past the end.
        // Such an entry gets no image and is left out of the finished file.
        if (k < icons_.count && slots[k].id == id)
            visit[visits++] = {slots[k].slot, static_cast<uint32_t>(i)};
    }
    // No two visits share a resource, so the order is fully determined. It decides the staging
    // order and which failure is met first; the finished file keeps the group's entry order.
    std::sort(visit, visit + visits,
              [](const Visit& a, const Visit& b) { return a.resource < b.resource; });
    for (size_t v = 0; v < visits; ++v) {
        const NeResource icon = table_.Resource(icons_, visit[v].resource);
        PendingImage& image = pending.images[visit[v].entry];
        // The group entry gives how much to read, as the table may pad.
        const GroupResult res = ResolvePendingImage(
            source_, icon.position, image.entry.bytesInImage, pending, visit[v].entry, kind_);
        if (res != GroupResult::Ok)
            return res;
    }
    return FinishPendingGroup(pending, out, kind_);
}

} // namespace

// Returns null when memory runs out. The caller owns the object.
GroupSet* NewNeGroupSet(ByteSource& source, const uint8_t* header, uint64_t headerOffset,
                        GroupKind kind) {
    return new (std::nothrow) NeGroupSet(source, header, headerOffset, kind);
}

} // namespace detail

} // namespace pdl::imaging
