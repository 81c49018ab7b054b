/*
 * Builds the fatal-signal line in place with no allocation; each piece stops at 255 bytes, so the
 * closing line feed always fits.
 */
#include "platform/fatal_line.h"

namespace lirva::platform {
namespace {

// Leaves room for the closing line feed.
void put_text(FatalLine& line, const char* text) noexcept {
    for (; *text && line.size < kFatalLineMax - 1; ++text) line.bytes[line.size++] = *text;
}

void put_number(FatalLine& line, std::uint64_t value) noexcept {
    char digits[20];
    int count = 0;
    // Digits come out lowest first (305 gives 5, 0, 3) and are copied back reversed; the do loop
    // still writes "0" for zero.
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    while (count > 0 && line.size < kFatalLineMax - 1) line.bytes[line.size++] = digits[--count];
}

}  // namespace

FatalLine fatal_line(std::uint64_t millis, const char* version, int number, const char* name) noexcept {
    FatalLine line;
    put_number(line, millis);
    put_text(line, "\t");
    put_text(line, version);
    put_text(line, "\t<signal>:");
    put_number(line, number < 0 ? 0 : std::uint64_t(number));
    put_text(line, "\tfatal signal ");
    put_text(line, name);
    line.bytes[line.size++] = '\n';
    return line;
}

}  // namespace lirva::platform
