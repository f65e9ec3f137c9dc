// What an execution through the parameter writer needs beside it: the
// values of a row are converted before any of them is set, so the records
// a conversion posted are held aside while the values before it are set,
// and dropped when setting those failed first (as setting one value at a
// time would have stopped there).
#pragma once

#include "base/handles.h"

struct held_records {
  struct diag_record *first = nullptr;
  int count = 0;
};

// Takes the statement's records after the first `keep` off its queue.
held_records hold_records_after(stmt_handle *stmt, int keep);
// Puts them back at the end of the queue.
void restore_records(stmt_handle *stmt, held_records &held);
// Frees them.
void drop_records(held_records &held);
