#include "lib/crash_note.h"

#include <chrono>
#include <mutex>

#include "base/regular_file.h"
#include "lib/state.h"
#include "platform/fatal_signal_note.h"
#include "platform/own_file.h"
#include "services/text/utf8_text.h"

namespace lirva {
namespace {

constexpr std::uintmax_t kNoteCap = 16384;
constexpr std::size_t kMessageChars = 600;
constexpr std::size_t kReportLines = 5;
// The file stops growing soon after the cap; five lines never need more than this, so whatever a
// larger file holds beyond it is never read.
constexpr std::size_t kReadLimit = 64 * 1024;

std::uint64_t now_millis() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : std::uint64_t(ms);
}

// The first `chars` characters of valid UTF-8 text (characters, not bytes).
std::string utf8_prefix(std::string_view text, std::size_t chars) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < text.size() && n < chars; ++n) {
        auto lead = static_cast<unsigned char>(text[i]);
        i += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    return std::string(text.substr(0, std::min(i, text.size())));
}

bool is_unicode_blank(std::string_view line) { return services::split_unicode_whitespace(line).empty(); }

// The note's text, or nothing when it cannot be read as text. A read cut at the limit ends at its
// last complete line.
std::optional<std::string> read_note(const std::filesystem::path& file) {
    auto read = base::read_regular_file(file, kReadLimit);
    if (!read) return std::nullopt;
    std::string text = std::move(read->bytes);
    if (!read->whole) {
        const std::size_t last_break = text.rfind('\n');
        text.resize(last_break == std::string::npos ? 0 : last_break + 1);
    }
    if (!services::is_valid_utf8(text)) return std::nullopt;
    return text;
}

std::vector<std::string> first_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size() && lines.size() < kReportLines) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
        if (!is_unicode_blank(line)) lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string note_message(const std::optional<std::string>& message) {
    std::string text = utf8_prefix(services::lossy_utf8(message.value_or("panic")), kMessageChars);
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

void crash_note_hook(const base::PanicInfo& info, const base::PanicHook& previous) {
    std::optional<CrashNoteTarget> target;
    if (auto note = CRASH_NOTE.try_lock()) target = **note;
    if (target) append_crash_note(target->file, crash_note_line(info, target->version, now_millis()));
    if (previous) previous(info);
}

}  // namespace

std::string crash_note_line(const base::PanicInfo& info, const std::string& version, std::uint64_t millis) {
    return std::to_string(millis) + '\t' + version + '\t' + info.file + ':' + std::to_string(info.line) +
           '\t' + note_message(info.message) + '\n';
}

void append_crash_note(const std::filesystem::path& file, const std::string& line) {
    [[maybe_unused]] auto appended = platform::append_own_file(file, line, kNoteCap);
}

void record_crash_note_target(CrashNoteTarget target) {
    platform::arm_fatal_signal_note(target.file, target.version, kNoteCap);
    if (auto note = CRASH_NOTE.lock()) **note = std::move(target);
}

void install_panic_hook() {
    // Put in place twice, the hook would call itself as the previous one and write every note twice.
    static std::once_flag installed;
    std::call_once(installed, [] {
        base::PanicHook previous = base::take_panic_hook();
        base::set_panic_hook([previous](const base::PanicInfo& info) { crash_note_hook(info, previous); });
    });
}

std::vector<std::string> take_crash_report() {
    std::filesystem::path file;
    {
        auto note = CRASH_NOTE.lock();
        if (!note || !**note) return {};
        file = (**note)->file;
    }
    auto text = read_note(file);
    if (!text) return {};
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return first_lines(*text);
}

}  // namespace lirva
