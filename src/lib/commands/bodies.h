#pragma once
// The bodies of the shell's commands; each decodes its own arguments and answers the call once.
#include "gantry/app.h"

namespace lirva::commands {

using Body = void(gantry::App&, gantry::Invoke&);

Body data_dir, take_crash_report;
Body take_opened_files, clear_opened_files, take_launch_action;
Body set_window_title, set_titlebar, set_window_backdrop;
Body taskbar_autohide, set_taskbar_progress, set_jump_list;
Body default_handler_state, open_default_apps;
Body folder_pick, folder_list, folder_adopt, folder_watch, folder_unwatch, folder_serve_base;
Body open_auth, opds_request, check_update, install_update;

}  // namespace lirva::commands
