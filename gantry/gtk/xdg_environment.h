#pragma once

namespace gantry::gtk {

// The base-directory rules ignore an XDG home variable that holds a relative path. GLib and WebKit take
// it as it is, which would put the data folder, the page's storage and the window state under wherever
// the program was started; so such a value is removed before anything reads it and the defaults under
// the home folder apply. Call before any thread of ours reads the environment.
void ignore_relative_xdg_homes();

}  // namespace gantry::gtk
