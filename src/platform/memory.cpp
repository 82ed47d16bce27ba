// The address space and the program's first-fit heap.
#include "platform/memory.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/device_state.h"
#include "platform/runtime.h"

namespace pc {

// Serves the program's memory out of one flat array, Mem, and records only the free blocks; a used
// block leaves no trace but its gap in the list. HeapReset makes the whole range one free block,
// GetMem cuts requests off the front of the first block large enough, and FreeMem puts them back
// and joins them to free neighbours. The list stays sorted by address without overlaps, which
// FreeMem's checks and joins rely on. HeapReset has to run before the first GetMem, and a failed
// request or release ends the program through RunError.
HeapState Heap;

uint8_t Mem[kMemorySize];

namespace {

constexpr uint32_t kHeapGranule = 8;
constexpr int kRunErrorHeapOverflow = 203;
constexpr int kRunErrorInvalidPointer = 204;


// Adds 7 and clears the low three bits: 13 becomes 20, then 16. A size of 0 counts as 1 and so
// takes 8 bytes.
uint32_t RoundUp(uint32_t size) {
    if (size == 0) size = 1;
    return (size + kHeapGranule - 1) & ~(kHeapGranule - 1);
}

std::string Hex(uint32_t linear) {
    char text[16];
    const FarPtr p = NormalisedFar(linear);
    std::snprintf(text, sizeof text, "%04X:%04X", p.segment, p.offset);
    return text;
}

void RemoveAt(int index) {
    for (int i = index; i + 1 < Heap.free_count; ++i) Heap.free_list[i] = Heap.free_list[i + 1];
    --Heap.free_count;
}

void InsertAt(int index, HeapBlock block) {
    // Shifts from the end downwards, so no entry is overwritten before it has been copied. The
    // caller makes sure there is room for one more.
    for (int i = Heap.free_count; i > index; --i) Heap.free_list[i] = Heap.free_list[i - 1];
    Heap.free_list[index] = block;
    ++Heap.free_count;
}

}  // namespace

void HeapReset(uint32_t size_bytes) {
    // The heap ends below the video window whatever is asked.
    const uint32_t room = kHeapLimit - kHeapBase;
    if (size_bytes > room) size_bytes = room;
    // Rounds down, unlike RoundUp, so the heap never passes the size asked for: 1001 gives 1000.
    size_bytes &= ~(kHeapGranule - 1);
    Heap.heap_end = kHeapBase + size_bytes;
    Heap.free_count = 0;
    if (size_bytes > 0) Heap.free_list[Heap.free_count++] = HeapBlock{kHeapBase, size_bytes};
}

uint8_t* GetMem(uint32_t size) {
    const uint32_t want = RoundUp(size);
    for (int i = 0; i < Heap.free_count; ++i) {
        HeapBlock& block = Heap.free_list[i];
        if (block.size < want) continue;
        const uint32_t start = block.start;
        // The block shrinks from its front, so its place in the sorted list stays right. With 100h
        // bytes free at 10000h, a request for 13 returns 10000h and leaves F0h bytes at 10010h.
        block.start += want;
        block.size -= want;
        if (block.size == 0) RemoveAt(i);
        return &Mem[start];
    }
    RunError(kRunErrorHeapOverflow, std::to_string(size) + " bytes");
}

void FreeMem(uint8_t* block, uint32_t size) {
    if (block == nullptr) RunError(kRunErrorInvalidPointer, "nil");
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    const uintptr_t base = reinterpret_cast<uintptr_t>(Mem);
    const bool inside = address >= base && address - base < kMemorySize;
    const uint32_t start = inside ? uint32_t(address - base) : 0;
    // No size is stored with a block, so the caller must pass the size it gave GetMem; the same
    // rounding then yields the same length.
    const uint32_t length = RoundUp(size);
    // Only whole blocks of the heap that are not free already may be given back.
    if (!inside || start < kHeapBase ||
        start + length > Heap.heap_end || (start - kHeapBase) % kHeapGranule != 0) {
        RunError(kRunErrorInvalidPointer, Hex(start));
    }
    // Finds the first free block at or after start. Only it and the one before it can touch or
    // overlap the returned range.
    int index = 0;
    while (index < Heap.free_count && Heap.free_list[index].start < start) ++index;
    const bool overlaps_before =
        index > 0 && Heap.free_list[index - 1].start + Heap.free_list[index - 1].size > start;
    const bool overlaps_after = index < Heap.free_count && start + length > Heap.free_list[index].start;
    if (overlaps_before || overlaps_after) RunError(kRunErrorInvalidPointer, Hex(start));

    const bool joins_before =
        index > 0 && Heap.free_list[index - 1].start + Heap.free_list[index - 1].size == start;
    const bool joins_after = index < Heap.free_count && start + length == Heap.free_list[index].start;
    if (joins_before && joins_after) {
        // The block closes the gap between two free ones, so three become one. The later block's
        // size has to be added before RemoveAt drops its entry.
        Heap.free_list[index - 1].size += length + Heap.free_list[index].size;
        RemoveAt(index);
    } else if (joins_before) {
        Heap.free_list[index - 1].size += length;
    } else if (joins_after) {
        Heap.free_list[index].start = start;
        Heap.free_list[index].size += length;
    } else {
        // Every free block lies between two used ones, so the list cannot outgrow the
        // number of blocks handed out; the bound is far above anything a program keeps.
        if (Heap.free_count == kMaxFreeBlocks) RunError(kRunErrorInvalidPointer, Hex(start));
        InsertAt(index, HeapBlock{start, length});
    }
}

void MemoryReset() {
    std::memset(Mem, 0, sizeof Mem);
    // Leaves a heap of no size: GetMem finds nothing to give until HeapReset is called.
    Heap.free_count = 0;
    Heap.heap_end = kHeapBase;
}

}  // namespace pc
