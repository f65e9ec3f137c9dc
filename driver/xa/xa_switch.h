// The driver as an X/Open XA resource manager: the switch record a
// transaction manager finds as `slv_xaosw`, the XID it passes, and the
// flags and return codes of the XA interface.
//
// The layout is that of the X/Open header on this platform: the `long`
// fields are 8 bytes on 64-bit Linux and the entries are pointers, so a
// transaction manager compiled against the standard header reads the
// record (128 bytes) and the XID (152 bytes) as it expects.
#pragma once

#include "base/common.h"

#include <cstddef>

enum : int { XA_XIDDATASIZE = 128, XA_MAXGTRIDSIZE = 64, XA_MAXBQUALSIZE = 64, XA_RMNAMESZ = 32 };

struct XID {
  long formatID;  // -1: the null XID
  long gtrid_length;
  long bqual_length;
  char data[XA_XIDDATASIZE];  // global transaction id, then the branch qualifier
};

struct xa_switch_t {
  char name[XA_RMNAMESZ];  // blank padded, no terminator
  long flags;
  long version;
  int (*xa_open_entry)(char *, int, long);
  int (*xa_close_entry)(char *, int, long);
  int (*xa_start_entry)(XID *, int, long);
  int (*xa_end_entry)(XID *, int, long);
  int (*xa_rollback_entry)(XID *, int, long);
  int (*xa_prepare_entry)(XID *, int, long);
  int (*xa_commit_entry)(XID *, int, long);
  int (*xa_recover_entry)(XID *, long, int, long);
  int (*xa_forget_entry)(XID *, int, long);
  int (*xa_complete_entry)(int *, int *, int, long);
};

static_assert(sizeof(long) == 8 && sizeof(void *) == 8, "64-bit Linux layout expected");
static_assert(sizeof(XID) == 152 && offsetof(XID, data) == 24);
static_assert(sizeof(xa_switch_t) == 128 && offsetof(xa_switch_t, flags) == 32 &&
              offsetof(xa_switch_t, xa_open_entry) == 48 &&
              offsetof(xa_switch_t, xa_complete_entry) == 120);

// Flags (the same values as javax.transaction.xa.XAResource's).
enum : long {
  TMNOFLAGS = 0x00000000L,
  TMREGISTER = 0x00000001L,
  TMNOMIGRATE = 0x00000002L,
  TMUSEASYNC = 0x00000004L,
  TMASYNC = 0x80000000L,
  TMONEPHASE = 0x40000000L,
  TMFAIL = 0x20000000L,
  TMNOWAIT = 0x10000000L,
  TMRESUME = 0x08000000L,
  TMSUCCESS = 0x04000000L,
  TMSUSPEND = 0x02000000L,
  TMSTARTRSCAN = 0x01000000L,
  TMENDRSCAN = 0x00800000L,
  TMMULTIPLE = 0x00400000L,
  TMJOIN = 0x00200000L,
  TMMIGRATE = 0x00100000L,
};

// Return codes.
enum : int {
  XA_RBROLLBACK = 100,
  XA_RBCOMMFAIL = 101,
  XA_RBDEADLOCK = 102,
  XA_RBINTEGRITY = 103,
  XA_RBOTHER = 104,
  XA_RBPROTO = 105,
  XA_RBTIMEOUT = 106,
  XA_RBTRANSIENT = 107,
  XA_NOMIGRATE = 9,
  XA_HEURHAZ = 8,
  XA_HEURCOM = 7,
  XA_HEURRB = 6,
  XA_HEURMIX = 5,
  XA_RETRY = 4,
  XA_RDONLY = 3,
  XA_OK = 0,
  XAER_ASYNC = -2,
  XAER_RMERR = -3,
  XAER_NOTA = -4,
  XAER_INVAL = -5,
  XAER_PROTO = -6,
  XAER_RMFAIL = -7,
  XAER_DUPID = -8,
  XAER_OUTSIDE = -9,
};

// The switch record.
STVN_EXPORT struct xa_switch_t slv_xaosw;

// Its entries. Each finds the resource of `rmid` opened by the calling
// thread; an rmid that thread has not opened gives XAER_INVAL.
STVN_EXPORT int xa_open(char *xa_info, int rmid, long flags);
STVN_EXPORT int xa_close_entry(char *close_string, int rmid, long flags);
STVN_EXPORT int xa_start(XID *xid, int rmid, long flags);
STVN_EXPORT int xa_end(XID *xid, int rmid, long flags);
STVN_EXPORT int xa_rollback(XID *xid, int rmid, long flags);
STVN_EXPORT int xa_prepare(XID *xid, int rmid, long flags);
STVN_EXPORT int xa_commit(XID *xid, int rmid, long flags);
// The recovery scan: fills at most `count` XIDs of prepared branches and
// returns how many, or an error code. TMSTARTRSCAN starts a scan, TMNOFLAGS
// continues it where the last call stopped, TMENDRSCAN ends it.
STVN_EXPORT int xa_recover(XID *xids, long count, int rmid, long flags);
STVN_EXPORT int xa_forget(XID *xid, int rmid, long flags);
// Asynchronous operation is not offered: XAER_INVAL.
STVN_EXPORT int xa_complete(int *handle, int *retval, int rmid, long flags);
