#pragma once
// The one call a toolkit backend gives the builder: the backend's App, made from the builder's parts
// and initialised. Each backend's library defines it; a program links exactly one.
#include <memory>

#include "gantry/app.h"

namespace gantry {

base::Result<std::unique_ptr<App>> build_backend_app(Context context, Builder::Parts parts, bool automation);

}  // namespace gantry
