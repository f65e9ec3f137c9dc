// The connection test behind the setup dialog's Test button: connect with
// settings given as KEY=value texts and report the outcome as text.
#pragma once

#include "base/common.h"

#include <cstddef>

// Size of the message buffer the setup dialog passes.
enum : size_t { TEST_MESSAGE_SIZE = 8192 };

// settings[1..n] are "KEY=value" texts (settings[0] is a placeholder); the
// keys DSN, UID, PWD, CLASSPATH, DRIVERCLASS, URL, STRIP_QUOTE,
// STRIP_ESCAPE, CLEAN_METADATA, SCHEMA, SINGLESTMT, REUSECL and BIGINT2CHAR
// are read (case ignored), others ignored; nothing comes from odbc.ini and
// options not given are 0. The outcome text goes to `message`
// (message_size bytes, cut to fit): "Connection to <product>, <driver>
// (<version>) - OK" on success, else the diagnostics of the attempt, one per
// line. Returns 0 on success, else a negative code.
STVN_EXPORT int driver_test_new(int n, char **settings, char *message, size_t message_size);
