#pragma once
// A failed COM call as the shell reports it.
#include <windows.h>

#include "base/result.h"

namespace lirva::platform {

// The description the failing object attached where it did, else the system's message for the code,
// trailing white space removed, then the code: "<description> (0x80004005)", or "0x80004005" alone
// when neither exists.
tl::unexpected<base::Error> com_failure(HRESULT code);

// Success, or com_failure of a failed code.
base::Result<void> com_result(HRESULT code);

}  // namespace lirva::platform
