// Time of day, Delay and the random generator.
#include "platform/clock.h"

#include "platform/host.h"
#include "platform/interrupts.h"

namespace pc {

uint32_t RandSeed = 0;

namespace {

constexpr uint32_t kHundredthsPerDay = 24u * 60 * 60 * 100;

}  // namespace

TimeOfDay GetTime() {
    // The remainder keeps the hour within 0 to 23. For example, 4530250 hundredths are 45302
    // seconds and 50 left over, which is 12:35:02.50.
    const uint32_t now = CurrentHost().TimeOfDayHundredths() % kHundredthsPerDay;
    const uint32_t seconds = now / 100;
    TimeOfDay time{};
    time.hour = uint8_t(seconds / 3600);
    time.minute = uint8_t(seconds / 60 % 60);
    time.second = uint8_t(seconds % 60);
    time.hundredths = uint8_t(now % 100);
    ServiceInterrupts();
    return time;
}

void Delay(uint16_t ms) {
    Host& host = CurrentHost();
    host.Delay(ms);
    host.InputPoint(InputPointKind::Delay);
    ServiceInterrupts();
}

void Randomize() {
    const TimeOfDay t = GetTime();
    // One byte per field: 12:35:02.50 gives 0C230232h. Two calls within the same hundredth start
    // the same sequence.
    RandSeed = (uint32_t(t.hour) << 24) | (uint32_t(t.minute) << 16) |
               (uint32_t(t.second) << 8) | t.hundredths;
}


}  // namespace pc
