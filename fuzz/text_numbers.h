// An independent reading of the game's text number files (sprites, pictures, maps), for
// the targets to compare the game's loaders against: the data ends at the physical end
// or at the first byte 1Ah; codes 0 to 32 separate numbers; a number is a run of at most
// 32 characters above 32, an optional sign and decimal digits within 32 bits; a read at
// the end gives 0. A run that is no such number stops the reading with error 106.
#pragma once
#include <cstdint>
#include <string_view>

namespace fuzz {

constexpr int kInvalidNumber = 106;

class TextNumbers {
public:
    explicit TextNumbers(std::string_view bytes);
    // The next number; false (and error() set) when the run is not a number.
    bool Next(int32_t& value);
    // The end test the loaders make after every read.
    bool AtEnd() const { return at_ == data_.size(); }
    int error() const { return error_; }

private:
    std::string_view data_;
    size_t at_ = 0;
    int error_ = 0;
};

}  // namespace fuzz
