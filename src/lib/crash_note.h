#pragma once
// The crash note: one line per panic in "crash.log", collected and deleted by the page on the next start.
#include <filesystem>
#include <string>
#include <vector>

#include "base/panic.h"
#include "lib/state.h"

namespace lirva {

// Puts crash_note_hook in place of the current panic hook, which it calls after its own work; later
// calls change nothing.
void install_panic_hook();

// Where notes go from now on, for panics and for fatal signals alike.
void record_crash_note_target(CrashNoteTarget target);

// The note's line for one panic, line feed included.
std::string crash_note_line(const base::PanicInfo& info, const std::string& version, std::uint64_t millis);

// Appends the line unless the file has reached its cap; failures cost only the note.
void append_crash_note(const std::filesystem::path& file, const std::string& line);

// The first five non-blank lines of the note; the file is deleted once read.
std::vector<std::string> take_crash_report();

}  // namespace lirva
