// Running the setup dialog, or storing settings without one.
#pragma once

#include <sql.h>

#include "dsn_info.h"

#define SETUP_EXPORT extern "C" __attribute__((visibility("default")))

// Reads the settings from `attrs` and either runs the dialog (a parent window
// is given) or stores them at once without any display (no window: silent
// operation). With `message` set, shows `attrs` as a message instead.
// Returns 0 when the settings were stored (or the message shown), 100 when
// the user cancelled, -1 when the attributes name an invalid data source, the
// store failed or no dialog can be shown (an installer error is queued).
SETUP_EXPORT int show_setup(const char *attrs, int request, SQLHWND window, const char *driver,
                            dsn_info *record, int message);

// Destroys the Qt application object this library made, if one is left
// (the object lives only for the call that needed it).
SETUP_EXPORT void destroy_app(void);
