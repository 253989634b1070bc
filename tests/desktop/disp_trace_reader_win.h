// Reads the desktop component's trace (desktop/disp_trace.h) from the host's
// process: what the component started, stepped and stopped, exactly, however
// busy the machine is. Tests wait on what it shows, with bounds that mean hung.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/disp_trace.h"
#include "tests/support/test_support.h"

namespace pdl::test::disp {

namespace trace = pdl::desktop::trace;

class TraceReader {
public:
    TraceReader() = default;
    ~TraceReader() { Close(); }
    TraceReader(const TraceReader&) = delete;
    TraceReader& operator=(const TraceReader&) = delete;

    // The trace of the component in process `pid` (started with a trace).
    bool Open(DWORD pid) {
        Close();
        const std::string name = std::string(trace::kMappingPrefix) + std::to_string(pid);
        mapping_ = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
        if (!mapping_)
            return false;
        view_ = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
        header_ = static_cast<const trace::Header*>(view_);
        if (!header_ || header_->magic != trace::kMagic) {
            Close();
            return false;
        }
        records_ = reinterpret_cast<const trace::Record*>(header_ + 1);
        all_.clear();
        return true;
    }

    // Every record so far.
    const std::vector<trace::Record>& All() {
        Poll();
        return all_;
    }
    size_t Mark() { return All().size(); }
    bool Full() const { return header_ && header_->full != 0; }

    // Waits until pred(records) holds, reading as the component writes; false
    // only when the component hangs (or the trace filled up).
    template <typename Pred> bool WaitFor(Pred pred, DWORD hungMs = kHungMs) {
        const DWORD start = GetTickCount();
        for (;;) {
            if (pred(All()))
                return true;
            if (Full() || GetTickCount() - start > hungMs)
                return false;
            Sleep(5);
        }
    }

private:
    void Poll() {
        if (!header_)
            return;
        const uint32_t count = static_cast<uint32_t>(header_->count);
        MemoryBarrier();
        for (uint32_t i = static_cast<uint32_t>(all_.size()); i < count && i < header_->capacity;
             ++i)
            all_.push_back(records_[i]);
    }
    void Close() {
        if (view_)
            UnmapViewOfFile(view_);
        if (mapping_)
            CloseHandle(mapping_);
        view_ = nullptr;
        mapping_ = nullptr;
        header_ = nullptr;
        records_ = nullptr;
    }

    HANDLE mapping_ = nullptr;
    void* view_ = nullptr;
    const trace::Header* header_ = nullptr;
    const trace::Record* records_ = nullptr;
    std::vector<trace::Record> all_;
};

// One item's play as the trace shows it, from record `from` on: runs of steps,
// each begun by a start and ended by a stop.
struct Play {
    struct Shown {
        uint32_t timeUs;
        int step;  // 1-based
        int frame; // index of the frame shown
    };
    std::vector<std::vector<Shown>> runs;
    std::vector<bool> fromStart; // per run: it began with the item's start
    int starts = 0, stops = 0, loadsFailed = 0, loaded = 0;
    size_t Steps() const {
        size_t n = 0;
        for (const auto& r : runs)
            n += r.size();
        return n;
    }
    // Steps after the first of each run, that is frame changes.
    size_t Changes() const {
        size_t n = 0;
        for (const auto& r : runs)
            n += r.empty() ? 0 : r.size() - 1;
        return n;
    }
};

inline Play PlayOf(const std::vector<trace::Record>& records, int item, size_t from = 0) {
    Play p;
    bool open = false;
    for (size_t i = from; i < records.size(); ++i) {
        const trace::Record& r = records[i];
        if (r.item != item)
            continue;
        switch (r.kind) {
        case trace::kStart:
            ++p.starts;
            p.runs.push_back({{r.timeUs, 1, r.a}});
            p.fromStart.push_back(true);
            open = true;
            break;
        case trace::kStep:
            if (!open) { // the records looked at begin inside a run
                p.runs.emplace_back();
                p.fromStart.push_back(false);
            }
            open = true;
            p.runs.back().push_back({r.timeUs, r.a, r.b});
            break;
        case trace::kStop:
            ++p.stops;
            open = false;
            break;
        case trace::kLoad:
            (r.a ? p.loaded : p.loadsFailed)++;
            break;
        }
    }
    return p;
}

// Whether the item plays at record `to`: its last start, step or stop before
// it is not a stop.
inline bool PlayingAt(const std::vector<trace::Record>& records, int item, size_t to) {
    for (size_t i = to < records.size() ? to : records.size(); i-- > 0;) {
        const trace::Record& r = records[i];
        if (r.item != item)
            continue;
        if (r.kind == trace::kStop)
            return false;
        if (r.kind == trace::kStart || r.kind == trace::kStep)
            return true;
    }
    return false;
}

// The item's steps among records [from, to).
inline size_t StepsBetween(const std::vector<trace::Record>& records, int item, size_t from,
                           size_t to) {
    size_t n = 0;
    for (size_t i = from; i < to && i < records.size(); ++i)
        n += records[i].item == item && records[i].kind == trace::kStep;
    return n;
}

// The first of the item's starts, steps and stops from record `from` on (0: none).
inline uint16_t FirstPlayRecord(const std::vector<trace::Record>& records, int item,
                                size_t from) {
    for (size_t i = from; i < records.size(); ++i) {
        const trace::Record& r = records[i];
        if (r.item == item &&
            (r.kind == trace::kStart || r.kind == trace::kStep || r.kind == trace::kStop))
            return r.kind;
    }
    return 0;
}

// Index of the first record of `kind` from `from` on, or records.size().
inline size_t FindKind(const std::vector<trace::Record>& records, uint16_t kind, size_t from) {
    for (size_t i = from; i < records.size(); ++i)
        if (records[i].kind == kind)
            return i;
    return records.size();
}

inline size_t CountKind(const std::vector<trace::Record>& records, uint16_t kind,
                        size_t from = 0) {
    size_t n = 0;
    for (size_t i = from; i < records.size(); ++i)
        n += records[i].kind == kind;
    return n;
}

// Steps came in the file's order, one after another with none left out, each
// step showing its own frame, and never faster than the file's rate (a step
// lasts rate x 16 ms; the frame clock may only be late). For files without a
// sequence: step k shows frame k - 1. The rate is judged from a start on: the
// drift correction makes up for a late step with a shorter one after it, so
// steps counted from one that came late can follow faster.
inline void ExpectPlayedInOrder(const Play& p, int frames, uint32_t rate, const char* name) {
    ASSERT_GE(p.Changes(), 1u) << name << " did not play";
    for (size_t i = 0; i < p.runs.size(); ++i) {
        const auto& run = p.runs[i];
        for (size_t k = 0; k < run.size(); ++k) {
            EXPECT_EQ(run[k].step - 1, run[k].frame) << name << ": step " << run[k].step;
            if (k == 0)
                continue;
            const int expected = run[k - 1].step % frames + 1;
            EXPECT_EQ(expected, run[k].step) << name << ": a step out of order";
        }
        if (run.size() < 2 || !p.fromStart[i])
            continue;
        // Over a run, the time the steps took is at least what the file asks
        // for, less 2 ms a step: the frame clock steps an item due that soon.
        const double spanMs = (run.back().timeUs - run.front().timeUs) / 1000.0;
        const double askedMs = static_cast<double>(run.size() - 1) * (rate * 16.0 - 2.0);
        EXPECT_GE(spanMs * 1.05 + 1.0, askedMs) << name << " played too fast";
    }
}

} // namespace pdl::test::disp
