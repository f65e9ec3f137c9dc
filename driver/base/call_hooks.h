// What the layers above base install so that base can reach them without
// depending on them.
#pragma once

#include "base/common.h"

// Run by reset_errors at the start of every call that clears a handle's
// diagnostics: the Java layer clears what the handle's Java objects may still
// hold from earlier. env may be null. None installed: nothing is run.
using reset_warnings_hook = void (*)(JNIEnv *env, void *handle);
void set_reset_warnings_hook(reset_warnings_hook hook);
