/*
 * Cuts the data at its first end byte once, then takes one number per call from a cursor that only
 * moves forward.
 */
#include "text_numbers.h"

namespace fuzz {

namespace {
constexpr unsigned char kEndOfData = 0x1A;
constexpr unsigned char kLastSeparator = 32;
constexpr size_t kLongestRun = 32;
}  // namespace

TextNumbers::TextNumbers(std::string_view bytes) : data_(bytes) {
    const size_t end = bytes.find(char(kEndOfData));
    if (end != std::string_view::npos) data_ = bytes.substr(0, end);
}

bool TextNumbers::Next(int32_t& value) {
    auto byte = [this](size_t i) { return static_cast<unsigned char>(data_[i]); };
    while (at_ < data_.size() && byte(at_) <= kLastSeparator) ++at_;
    value = 0;
    if (at_ == data_.size()) return true;
    // A run longer than 32 characters is split, and the next call goes on from the 33rd.
    const size_t start = at_;
    while (at_ < data_.size() && at_ - start < kLongestRun && byte(at_) > kLastSeparator) ++at_;
    const std::string_view run = data_.substr(start, at_ - start);

    size_t i = 0;
    bool negative = false;
    if (run[0] == '+' || run[0] == '-') {
        negative = run[0] == '-';
        i = 1;
    }
    if (i == run.size()) {
        error_ = kInvalidNumber;
        return false;
    }
    int64_t number = 0;
    for (; i < run.size(); ++i) {
        // The size test comes before the new digit is added, so number stays under 43 billion and
        // 32 digits cannot overflow 64 bits.
        if (run[i] < '0' || run[i] > '9' || number > (int64_t(1) << 32)) {
            error_ = kInvalidNumber;
            return false;
        }
        number = number * 10 + (run[i] - '0');
    }
    if (negative) number = -number;
    // Tested after the sign is applied, so -2147483648 passes and 2147483648 does not.
    if (number < INT32_MIN || number > INT32_MAX) {
        error_ = kInvalidNumber;
        return false;
    }
    value = int32_t(number);
    return true;
}

}  // namespace fuzz
