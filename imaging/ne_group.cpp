// Group icons of 16-bit executables and icon libraries.
#include "imaging/group_icon.h"
#include "imaging/ne_resources.h"

namespace pdl::imaging {

bool NeResourceTable::Load(ByteSource& source, const uint8_t* header, size_t headerSize,
                           uint64_t headerOffset) {
    if (headerSize < 40)
        return false;
    const uint32_t tableOffset = ReadU16(header + 36);
    const uint32_t residentNames = ReadU16(header + 38);
    // The table runs up to and including the byte at the resident-name table.
    if (residentNames < tableOffset + 1)
        return false;
    const size_t span = residentNames - tableOffset + 1;
    if (span < 2 || !table_.Allocate(span))
        return false;
    if (!source.ReadExact(headerOffset + tableOffset, table_.Data(), span))
        return false;
    shift_ = ReadU16(table_.Data()) & 31;
    return true;
}

NeResourceTable::Walk NeResourceTable::NextType(size_t& cursor, NeTypeRecord& record) const {
    const uint8_t* t = table_.Data();
    const size_t span = table_.Size();
    if (cursor == 0)
        cursor = 2;
    if (cursor + 2 > span)
        return Walk::Malformed;
    record.typeId = ReadU16(t + cursor);
    if ((record.typeId & 0x7FFF) == 0)
        return Walk::End;
    if (cursor + 8 > span)
        return Walk::Malformed;
    record.count = ReadU16(t + cursor + 2);
    record.first = cursor + 8;
    if (record.first + static_cast<size_t>(record.count) * 12 > span)
        return Walk::Malformed;
    cursor = record.first + static_cast<size_t>(record.count) * 12;
    return Walk::Record;
}

NeResource NeResourceTable::Resource(const NeTypeRecord& record, size_t i) const {
    const uint8_t* r = table_.Data() + record.first + i * 12;
    NeResource res;
    res.position = static_cast<uint64_t>(ReadU16(r)) << shift_;
    res.length = static_cast<uint64_t>(ReadU16(r + 2)) << shift_;
    res.id = ReadU16(r + 6);
    return res;
}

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

GroupResult ExtractNeGroup(ByteSource& source, const uint8_t* header, uint64_t headerOffset,
                           int index, IconFile& out, const GroupQuery* query) {
    NeResourceTable table;
    if (!table.Load(source, header, kExeHeaderRead, headerOffset))
        return GroupResult::Failed;
    NeTypeRecord groups;
    bool malformed = false;
    if (!table.FindType(kNeTypeGroupIcon, groups, malformed)) {
        if (query && query->count && !malformed)
            return *query->count = 0, GroupResult::Ok;
        return GroupResult::Failed;
    }
    if (query && query->count) {
        *query->count = groups.count;
        return GroupResult::Ok;
    }
    if (index < 0 || index >= groups.count)
        return GroupResult::Failed;

    const NeResource group = table.Resource(groups, static_cast<size_t>(index));
    if (query) {
        if (group.id & 0x8000)
            NumberedName(group.id & 0x7FFF, query->name, query->nameCap);
        else if (!table.NameAt(group.id, query->name, query->nameCap))
            return GroupResult::Failed;
        return GroupResult::Ok;
    }
    uint8_t bytes[kGroupReadSize];
    const size_t got = source.ReadAt(group.position, bytes, sizeof bytes);
    PendingGroup pending;
    if (!LoadPendingGroup(bytes, got, pending))
        return GroupResult::Failed;

    NeTypeRecord icons;
    if (!table.FindType(kNeTypeIcon, icons, malformed))
        return GroupResult::Failed;
    for (size_t r = 0; r < icons.count; ++r) {
        const NeResource icon = table.Resource(icons, r);
        // Ids stand in the table with their high bit set.
        for (size_t i = 0; i < pending.count; ++i) {
            PendingImage& image = pending.images[i];
            if (image.resolved || static_cast<uint16_t>(image.entry.id | 0x8000) != icon.id)
                continue;
            // The group entry gives how much to read, as the table may pad.
            const GroupResult res =
                ResolvePendingImage(source, icon.position, image.entry.bytesInImage, pending, i);
            if (res != GroupResult::Ok)
                return res;
            break;
        }
    }
    return FinishPendingGroup(pending, out);
}

} // namespace detail

} // namespace pdl::imaging
