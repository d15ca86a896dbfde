// The batch base: the work zone's shared list of procedure runs,
// $KVTZONE/kvtbatch.inf, a direct record file of one 70-character item per
// record, used under the process-id lock $KVTZONE/lock.tmp.
//
//   records    format              fields
//   5k + 1     "%s|%s"             cle_user, commande
//   5k + 2     "%s|%s"             sous_commande, machine
//   5k + 3     "%s"                zone (read back as its first word)
//   5k + 4     "%ld %ld %ld %ld"   status, heure_depart, battement, cle_libre
//   5k + 5     "%ld %ld "          priorite, important
//
// Entry k (key k) occupies records 5k + 1 to 5k + 5; entry 0 is the header
// (owner text "$KVTZONE/kvtbatch.inf", both times the batch clock), never
// read. Every record holds its text and a NUL within its 70 bytes, zeros
// after it; an empty text is stored as "NULL" and read back empty. Entries
// are never removed: releasing one sets cle_libre to 1.
//
// The batch clock is the lock file's last-access time, read while the lock
// is held, so that every runner of a zone stamps its entries with the file
// system's clock.
//
// Every operation opens, works and closes in one hold of lock.tmp. Nothing
// is read or written without the lock; every write (record put, the close
// that writes the header) is made under the lock's holder guard (one check
// of the lock for an entry's five records and the close that follows), and
// once the lock is lost nothing more is written: the file is closed
// unwritten and the operation fails, or is made again in a new hold.
//
// A failure that may pass (an open, read or write of kvtbatch.inf refused
// with an I/O error, as over a network file system whose link is down; a
// lock.tmp that cannot be seen for the moment) is ridden out under the
// 10-second rule of the lock files: the base is closed unwritten, opened
// again after a pause, every record the hold had put is put again and the
// call made again, until it succeeds or the failures have lasted 10
// seconds. A base refused for its bytes (another layout, not a record file,
// not whole entries), a full file system or a lost lock fail at once.
// Messages raised during a hold are printed after the lock is released, in
// their order.
#pragma once

#include <cstdint>
#include <functional>

// Batch status of an entry.
constexpr int32_t BATCH_RUNNING = 0;
constexpr int32_t BATCH_WAITING = 1;
constexpr int32_t BATCH_FINISHED = 2;
constexpr int32_t BATCH_FAILED = 3;

// Longest text of an owner, command, sub-command or machine field, and of
// a zone as stored (a record holds at most 69 characters).
constexpr int BBASE_TEXT_MAX = 34;
constexpr int BBASE_ZONE_MAX = 69;

// Status of an operation refused because lock.tmp is not held.
constexpr int BBASE_NO_LOCK = -21;

struct batch_entry {
  char cle_user[BBASE_TEXT_MAX + 1];
  char commande[BBASE_TEXT_MAX + 1];
  char sous_commande[BBASE_TEXT_MAX + 1];
  char machine[BBASE_TEXT_MAX + 1];
  char zone[BBASE_ZONE_MAX + 3];
  int32_t status;
  int32_t heure_depart;
  int32_t battement;
  int32_t cle_libre;   // 0 live, 1 released
  int32_t priorite;
  int32_t important;
};

// The defaults of a new entry: every text "NULL", waiting, times 0,
// released, priority 0, importance 0.
void bbase_init_entry(batch_entry& e);

// 0 when every text of the entry can be stored (the four short texts at
// most 34 characters, the zone at most 69, no '|' in a text that shares a
// record); else -32 (too long) or -31 (a '|').
int bbase_entry_fits(const batch_entry& e);

// Opens the base in mode 1 (read) or 3 (update, created when missing)
// under lock.tmp. lock_status: the status of taking the lock (0 or 1
// taken). 0, or the failure with nothing held: BBASE_NO_LOCK when the lock
// is not held, the open's status (-43 for a placeholder path included),
// -27 for a record count that is not a multiple of 5, -14 while a hold is
// open already.
int bbase_open(int& number, int mode, int& lock_status);
// Closes the base (writing its header when records were put, under the
// guard) and releases the lock; then prints the messages of the hold. 0,
// or -26 when something could not be written or the lock was lost.
int bbase_close(int number, int lock_status);

// True when the last hold ended because lock.tmp had been lost (taken by
// another after it was judged stale), rather than by a failed write.
bool bbase_lost_lock();

// Within a hold: the entry of key (cleared first). 0; -23 for a key whose
// records cannot exist; -25 for an entry that cannot be read (short
// record, a record without NUL, a field too long, a number out of range),
// reported; or the read's status.
int bbase_get_entry(int number, int key, batch_entry& e);
// The same, refusing with -1 a key below 1 or above the number of entries.
int bbase_get_entry_in_range(int number, int key, batch_entry& e);
// Within a hold: writes the entry under key, its status record last. 0, or
// the failure (-31/-32 a text that does not fit, nothing written; -26 a
// write that failed or a lost lock, the hold then writes nothing more).
int bbase_put_entry(int number, int key, const batch_entry& e);
// Within a hold: the number of entries, or the failure (negative).
int bbase_entry_count(int number);
// The batch clock (seconds), within a hold; 0 when it cannot be read.
int32_t bbase_lock_time();
// Within a hold: a line to print once the lock is released (to standard
// error when to_error, else to standard output).
void bbase_note(bool to_error, const char* format, ...) __attribute__((format(printf, 2, 3)));

int bbase_first_record(int key);
// record count / 5 - 1.
int bbase_entries_for(int record_count);

// The operations, each in one hold.
// Opens the base in mode, runs work with its file number and closes: the
// work's result (negative for a failure), or the failure of the open or of
// the close. A hold whose lock was lost is made again, work included, so
// that work must be one that can be made twice.
int bbase_in_one_hold(int mode, const std::function<int(int number)>& work);
// The new key, or the failure (negative) with nothing added.
int bbase_add(batch_entry e);
// 0; -1 when the key is not that of an entry; or the failure.
int bbase_read(batch_entry& e, int key);
// Renews the heartbeat of a live entry; nothing for key 0.
void bbase_heartbeat(int key);
// Releases the entry: 0; -1 when the key is not that of an entry; or the
// failure.
int bbase_release(int key);
// The key of the first released entry whose owner text is text; 0 when
// there is none or the base cannot be opened.
int bbase_find_user(const char* text);
// 0 with the number of entries in count; or the failure, count unchanged.
int bbase_count(int& count);

// Within a hold: marks the entry e, read under key, finished or failed
// and stamps its heartbeat, then writes it; finished only when it is
// running ("status <> 1" otherwise, the entry unchanged), failed whatever
// its status was. The one place where an entry's end is written. 0, or
// the write's failure.
int bbase_mark(int number, int key, batch_entry& e, int32_t status);
// bbase_mark in a hold of its own. 0 (nothing for a key below 1), or the
// failure of the batch base (the entry missing included).
int bbase_mark_entry(int key, int32_t status);
// Marks the entry failed: bbase_mark_entry with BATCH_FAILED.
int batch_job_error(int key);

// Prints the entry and its key on standard output.
void bbase_print_entry(const batch_entry& e, int key);
