/*
 * Cuts the tail off a statement's diagnostic list, to be appended again later or freed, keeping
 * diagnostic_count in step.
 */
#include "statement/execute_written.h"

#include "base/diag.h"

held_records hold_records_after(stmt_handle *stmt, int keep) {
  held_records held;
  hgeneric &h = stmt->header;
  if (keep < 0 || h.diagnostic_count <= keep) return held;
  diag_record **link = &h.diagnostics;
  // With keep 2 of 5 records, link stops at the second one's next field and three come off.
  for (int i = 0; i < keep && *link; ++i) link = &(*link)->next;
  held.first = *link;
  *link = nullptr;
  held.count = h.diagnostic_count - keep;
  h.diagnostic_count = keep;
  return held;
}

void restore_records(stmt_handle *stmt, held_records &held) {
  if (!held.first) return;
  hgeneric &h = stmt->header;
  diag_record **link = &h.diagnostics;
  while (*link) link = &(*link)->next;
  *link = held.first;
  h.diagnostic_count += held.count;
  held = {};
}

void drop_records(held_records &held) {
  if (!held.first) return;
  // free_errors takes a handle header, so a temporary one carries the detached chain.
  hgeneric queue{held.first, held.count, HT_STMT, 0};
  free_errors(&queue);
  held = {};
}
