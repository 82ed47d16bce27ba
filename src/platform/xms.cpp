// The XMS driver: handles, kilobyte-sized blocks placed first fit, moves through the
// move structure, and the DOS multiplex interrupt that finds it.
#include "platform/xms.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/device_state.h"
#include "platform/interrupts.h"
#include "platform/memory.h"

namespace pc {

XmsDriver XMS;
namespace {



// Every change to the blocks or their contents: a saved machine, which does not hold
// extended memory, is restored only while this stands as it was at the save.
uint32_t Changes = 0;

// Little-endian fields of the move structure.
uint32_t Get32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
uint16_t Get16(const uint8_t* at) { return uint16_t(at[0] | (at[1] << 8)); }

// The range test must precede the array access. Handle 0 is refused, so MovePointer deals with
// conventional memory before asking here.
bool ValidHandle(uint16_t handle) {
    return handle >= 1 && handle <= kXmsHandles && XMS.blocks[handle].used;
}

// The free pieces of the address space in order, ignoring one block (the one being moved).
struct Gap { uint32_t start, size; };
std::vector<Gap> Gaps(int ignore = -1) {
    std::vector<const XmsBlock*> used;
    for (int h = 1; h <= kXmsHandles; ++h) {
        if (XMS.blocks[h].used && h != ignore) used.push_back(&XMS.blocks[h]);
    }
    std::sort(used.begin(), used.end(),
              [](const XmsBlock* a, const XmsBlock* b) { return a->start_kb < b->start_kb; });
    std::vector<Gap> gaps;
    uint32_t at = 0;
    for (const XmsBlock* b : used) {
        if (b->start_kb > at) gaps.push_back({at, b->start_kb - at});
        at = std::max(at, b->start_kb + b->size_kb);
    }
    if (XMS.total_kb > at) gaps.push_back({at, XMS.total_kb - at});
    return gaps;
}

// First fit: the lowest gap that is large enough wins. On failure start_kb is left untouched.
bool Place(uint32_t size_kb, uint32_t& start_kb, int ignore = -1) {
    for (const Gap& g : Gaps(ignore)) {
        if (g.size >= size_kb) {
            start_kb = g.start;
            return true;
        }
    }
    return false;
}

void Fail(Registers& r, uint8_t error) {
    r.ax = 0;
    r.SetBL(error);
}

[[gnu::noinline]] void QueryFree(Registers& r) {
    uint32_t total = 0, largest = 0;
    for (const Gap& g : Gaps()) {
        total += g.size;
        largest = std::max(largest, g.size);
    }
    r.ax = uint16_t(std::min<uint32_t>(largest, 0xFFFF));
    r.dx = uint16_t(std::min<uint32_t>(total, 0xFFFF));
    r.SetBL(0);
}

[[gnu::noinline]] void Allocate(Registers& r) {
    ++Changes;
    int handle = 0;
    for (int h = 1; h <= kXmsHandles && handle == 0; ++h) {
        if (!XMS.blocks[h].used) handle = h;
    }
    if (handle == 0) return Fail(r, kXmsErrNoHandles);
    uint32_t start = 0;
    if (!Place(r.dx, start)) return Fail(r, kXmsErrNoMemory);
    XmsBlock& b = XMS.blocks[handle];
    b.used = true;
    b.start_kb = start;
    b.size_kb = r.dx;
    b.data.assign(size_t(r.dx) * 1024, 0);
    r.ax = 1;
    r.dx = uint16_t(handle);
    r.SetBL(0);
}

[[gnu::noinline]] void FreeBlock(Registers& r) {
    ++Changes;
    if (!ValidHandle(r.dx)) return Fail(r, kXmsErrBadHandle);
    XMS.blocks[r.dx] = XmsBlock{};
    r.ax = 1;
    r.SetBL(0);
}

[[gnu::noinline]] void Reallocate(Registers& r) {
    ++Changes;
    if (!ValidHandle(r.dx)) return Fail(r, kXmsErrBadHandle);
    XmsBlock& b = XMS.blocks[r.dx];
    uint32_t start = 0;
    // In place when the space behind the block allows, else wherever it fits (the
    // contents go along either way).
    bool fits_here = false;
    for (const Gap& g : Gaps(r.dx)) {
        if (g.start <= b.start_kb && g.start + g.size >= b.start_kb + r.bx) fits_here = true;
    }
    if (fits_here) {
        start = b.start_kb;
    } else if (!Place(r.bx, start, r.dx)) {
        return Fail(r, kXmsErrNoMemory);
    }
    b.start_kb = start;
    b.size_kb = r.bx;
    b.data.resize(size_t(r.bx) * 1024, 0);
    r.ax = 1;
    r.SetBL(0);
}

// Resolves (handle, offset) of a move into a pointer, checking that length bytes fit.
uint8_t* MovePointer(uint16_t handle, uint32_t offset, uint32_t length, bool& bad_handle) {
    bad_handle = false;
    if (handle == 0) {
        const FarPtr far{uint16_t(offset), uint16_t(offset >> 16)};
        const uint32_t linear = far.Linear();
        if (linear + length > kMemorySize) return nullptr;
        return LinearPtr(linear);
    }
    if (!ValidHandle(handle)) {
        bad_handle = true;
        return nullptr;
    }
    XmsBlock& b = XMS.blocks[handle];
    if (uint64_t(offset) + length > b.data.size()) return nullptr;
    return b.data.data() + offset;
}

// The move structure's fields.
struct MoveFields {
    uint32_t length, src_offset, dst_offset;
    uint16_t src_handle, dst_handle;
};

MoveFields FieldsAt(const uint8_t* m) {
    return MoveFields{Get32(m + kXmsMoveLength), Get32(m + kXmsMoveSrcOffset), Get32(m + kXmsMoveDstOffset),
                      Get16(m + kXmsMoveSrcHandle), Get16(m + kXmsMoveDstHandle)};
}

// A structure that wraps at 1 MiB, read byte by byte as each byte's address wraps.
[[gnu::noinline, gnu::cold]] MoveFields WrappedFields(uint32_t at) {
    uint8_t m[kXmsMoveSize];
    for (uint32_t i = 0; i < kXmsMoveSize; ++i) m[i] = *LinearPtr(at + i);
    return FieldsAt(m);
}

void Move(Registers& r) {
    // The structure's fields read where it lies, each as wide as it is: the caller has just
    // stored them so, and a load that spans several of those stores would wait for them all
    // to reach the cache.
    const uint32_t at = FarPtr{r.si, r.ds}.Linear();
    const MoveFields f = at + kXmsMoveSize <= kMemorySize ? FieldsAt(LinearPtr(at)) : WrappedFields(at);
    if (f.length & 1) return Fail(r, kXmsErrBadLength);
    bool bad = false;
    uint8_t* src = MovePointer(f.src_handle, f.src_offset, f.length, bad);
    if (bad) return Fail(r, kXmsErrBadSourceHandle);
    if (!src) return Fail(r, kXmsErrBadSourceOffset);
    uint8_t* dst = MovePointer(f.dst_handle, f.dst_offset, f.length, bad);
    if (bad) return Fail(r, kXmsErrBadDestHandle);
    if (!dst) return Fail(r, kXmsErrBadDestOffset);
    if (f.dst_handle != 0) ++Changes;
    std::memmove(dst, src, f.length);
    r.ax = 1;
    r.SetBL(0);
}

void Entry(Registers& r) {
    switch (r.ah()) {
        case kXmsQueryFree: return QueryFree(r);
        case kXmsAllocate: return Allocate(r);
        case kXmsFree: return FreeBlock(r);
        case kXmsMove: return Move(r);
        case kXmsReallocate: return Reallocate(r);
        default: return Fail(r, kXmsErrNotImplemented);
    }
}

// INT 2Fh: the multiplex. Only the XMS functions are answered; everything else comes back
// unchanged, as from a DOS with nothing else installed.
void Multiplex(Registers& r) {
    // AX then keeps 4300h, so the caller finds AL=0 instead of 80h and concludes there is no
    // driver.
    if (!XMS.present) return;
    if (r.ax == kXmsInstalledCheck) {
        r.SetAL(kXmsInstalled);
    } else if (r.ax == kXmsGetEntry) {
        const FarPtr entry = RegisterRoutine(Entry, kXmsSegment);
        r.es = entry.segment;
        r.bx = entry.offset;
    }
}

}  // namespace

void XmsInstall(bool present, uint32_t free_kb) {
    for (XmsBlock& b : XMS.blocks) b = XmsBlock{};
    XMS.present = present;
    XMS.total_kb = present ? free_kb : 0;
    SetVector(kVectorMultiplex, RegisterRoutine(Multiplex, kBiosSegment));
    if (XMS.present) RegisterRoutine(Entry, kXmsSegment);
}

uint32_t ExtendedMemoryChanges() { return Changes; }

}  // namespace pc
