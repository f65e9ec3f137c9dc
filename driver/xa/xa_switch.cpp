// The switch record a transaction manager finds in the library.
#include "xa/xa_switch.h"

struct xa_switch_t slv_xaosw = {
    {'S', 'T', 'E', 'L', 'V', 'A', 'N', 'E', '_', 'X', 'A', ' ', ' ', ' ', ' ', ' ',
     ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
    TMNOFLAGS,  // no dynamic registration, no asynchronous operation
    0,
    xa_open,
    xa_close_entry,
    xa_start,
    xa_end,
    xa_rollback,
    xa_prepare,
    xa_commit,
    xa_recover,
    xa_forget,
    xa_complete,
};
