/*
 * Percent-decodes a query value with "+" read as a blank, then replaces invalid UTF-8, so the
 * result is always text.
 */
#include "services/text/pct_decode.h"

#include "base/percent_decode.h"
#include "services/text/utf8_text.h"

namespace lirva::services {

std::string pct_decode(std::string_view raw) {
    return lossy_utf8(base::percent_decode(raw, base::Plus::Space));
}

}  // namespace lirva::services
