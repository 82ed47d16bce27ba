// A piece of the machine's mutable state as saved and restored whole: an object of fixed
// size, copied byte for byte. Every device and service of the PC names its state as one, and
// the program hands over its own (platform/program_state.h).
#pragma once
#include <cstdint>
#include <type_traits>

namespace pc {

struct StatePart {
    void* data = nullptr;
    uint32_t size = 0;
    const char* name = "";
    // The part follows the host's clock as well as the frames (the sound's progress), or
    // holds addresses of this process: two machines that played the same frames may differ
    // in it.
    bool own = false;
};

// The part of an object that a byte copy saves and restores exactly.
template <typename T>
constexpr StatePart PartOf(T& object, const char* name) {
    static_assert(std::is_trivially_copyable_v<T>, "a state part is copied byte for byte");
    return StatePart{&object, uint32_t(sizeof object), name};
}

// The same, of a part that is each machine's own (see StatePart::own).
template <typename T>
constexpr StatePart OwnPartOf(T& object, const char* name) {
    StatePart part = PartOf(object, name);
    part.own = true;
    return part;
}

}  // namespace pc
