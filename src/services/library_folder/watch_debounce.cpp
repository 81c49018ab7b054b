#include "services/library_folder/folder_watch.h"

namespace lirva::services {

void watch_debounce(SignalReceiver& signals, const PageEvaluator& page, std::chrono::milliseconds quiet) {
    using Outcome = SignalReceiver::Outcome;
    while (signals.receive() == Outcome::signal) {
        // Each wait counts the quiet period afresh; a closed channel ends it at once.
        while (signals.receive_for(quiet) == Outcome::signal) {
        }
        page(kFolderChangedScript);
    }
}

}  // namespace lirva::services
