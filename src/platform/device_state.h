// The state of each device and service of the PC, one object each, defined by its own file.
// Together with the memory they are the machine's mutable state, which platform/saved_state.cpp
// saves and restores whole and the inspection functions (platform/inspection.cpp) read.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/display.h"
#include "platform/dma.h"
#include "platform/memory.h"
#include "platform/sound_blaster.h"
#include "platform/xms.h"

namespace pc {

constexpr int kDmaChannels = 8;
constexpr int kDspQueueBytes = 64;        // the DSP's read data waiting
constexpr int kDspOutChunk = 512;         // samples gathered before they go to the host
constexpr uint32_t kKeyboardQueueBytes = 4096;
constexpr int kMaxFreeBlocks = 4096;

// ---- The 8259 pair (pic.cpp).

struct PicChip {
    uint8_t irr = 0;   // requests
    uint8_t isr = 0;   // in service
    uint8_t imr = 0;   // masked lines
    uint8_t vector_base = 0;
    bool read_isr = false;
    int init_step = 0;     // initialisation words still expected on the data port
    bool expect_icw4 = false;
};
// The pair's whole state.
struct PicPair {
    PicChip master, slave;
};
extern PicPair Pic;

// ---- The 8237 pair (dma.cpp).

struct DmaController {
    bool flip_flop_high = false;   // the next byte of an address or count is the high one
    uint8_t temp_status = 0;
};
// The pair's whole state: the eight channels (0-3 on controller 1, 4-7 on 2) and the two
// controllers' own registers.
struct DmaPair {
    DmaChannelState channels[kDmaChannels];
    DmaController controllers[2];
};
extern DmaPair Dma;

// ---- The Sound Blaster DSP (sound_blaster.cpp).

struct SoundCard {
    SoundCardConfig config;
    bool present = false;
    bool reset_high = false;
    uint8_t queue[kDspQueueBytes] = {};
    int queue_head = 0, queue_count = 0;
    uint8_t last_read = 0xFF;
    uint8_t command = 0;
    uint8_t params[3] = {};
    uint8_t params_needed = 0, params_have = 0;
    bool collecting = false;
    uint8_t test_register = 0;

    uint32_t rate_hz = 22050;
    uint32_t block_8 = 0x800;      // block size set by 48h, in samples
    bool transferring = false;
    bool sixteen = false, auto_init = false, is_signed = false;
    bool paused = false, speaker = false;
    bool exit_auto = false;        // leave auto-init after the current block
    uint32_t block_samples = 0, block_left = 0;
    uint32_t blocks_done = 0;

    uint64_t last_us = 0;
    uint64_t micro_rate_acc = 0;   // elapsed microseconds x rate not yet whole samples
    uint64_t backlog = 0;          // samples due but not yet produced
    bool awaiting_restart = false; // a single-cycle block ended; its time keeps running
    bool host_takes_audio = true;  // as the host answered when the transfer started
    int16_t out[kDspOutChunk] = {};
    uint32_t out_count = 0;
};
extern SoundCard SB;

// ---- The 8042 keyboard controller (keyboard.cpp).

// The controller's whole state: the bytes fed and not yet loaded, and the output buffer.
struct KeyboardController {
    uint8_t queue[kKeyboardQueueBytes] = {};
    uint32_t queue_head = 0;   // next byte to load
    uint32_t queue_count = 0;
    uint8_t output_buffer = 0;
    bool output_full = false;  // loaded and not yet read
};
extern KeyboardController Kbc;

// ---- The BIOS keyboard handler (bios.cpp).

// Keyboard state that the data area does not hold.
struct KeyboardBios {
    bool prefix_seen = false;
    int pause_bytes_to_skip = 0;
    bool left_ctrl = false, right_ctrl = false, left_alt = false, right_alt = false;
    bool caps_held = false, num_held = false, scroll_held = false, insert_held = false;
};
extern KeyboardBios Keys;

// ---- The text screen and the console key read (console.cpp).

// The console's whole state.
struct TextConsole {
    TextCell cells[kTextRows * kTextColumns] = {};
    int cursor_column = 0;
    int cursor_row = 0;
    uint8_t pending_scan = 0;   // the scan code owed after a 0
    bool closing = false;
};
extern TextConsole Con;

// ---- The VGA (video.cpp).

// The frames shown since boot: the number each frame is logged and shown with.
struct VideoState {
    uint32_t frames = 0;
};
extern VideoState Video;

// ---- The processor's interrupt flag (interrupts.cpp).

// The processor's interrupt flag, and whether a delivery point is delivering.
struct InterruptFlags {
    bool enabled = true;
    bool delivering = false;
};
extern InterruptFlags Cpu;

// ---- The program's heap (memory.cpp).

// The free list: disjoint blocks sorted by address, neighbours always merged. It lives
// beside the memory rather than in it, so a stray write into a free block cannot break it.
struct HeapBlock {
    uint32_t start;
    uint32_t size;
};
struct HeapState {
    HeapBlock free_list[kMaxFreeBlocks];
    int free_count = 0;
    uint32_t heap_end = kHeapBase;
};
extern HeapState Heap;

// ---- The XMS driver (xms.cpp).

struct XmsBlock {
    bool used = false;
    uint32_t start_kb = 0;
    uint32_t size_kb = 0;
    std::vector<uint8_t> data;
};
struct XmsDriver {
    bool present = false;
    uint32_t total_kb = 0;
    XmsBlock blocks[kXmsHandles + 1];   // handle n is blocks[n]; 0 means conventional memory
};
extern XmsDriver XMS;

// Changes that a saved machine cannot take back: a count that grows with every change to
// extended memory's blocks or contents, and with every open, create, read, write, seek or
// close of a DOS file.
uint32_t ExtendedMemoryChanges();
uint32_t DosFileChanges();

// Set by the frame copy while the host is told of the frame and at its input point.
void SetAtFrameInputPoint(bool at);
// No program state and no savable stretch (boot).
void SavedStateReset();

}  // namespace pc
