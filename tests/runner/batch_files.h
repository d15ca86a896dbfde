// Batch bases written byte for byte by the tests: records of 70 bytes, a
// text, its NUL and zeros; five records an entry; entry 0 the header.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/runner/support/direct_file.h"

constexpr int BATCH_RECORD = 70;
constexpr int BATCH_DATA = 166 + 128;  // record 1: after the header, "070C " and block 0

inline std::string batch_record(const std::string& text) {
  return text + std::string(BATCH_RECORD - text.size(), '\0');
}

inline std::string batch_entry_records(const std::string& r1, const std::string& r2, const std::string& r3,
                                       const std::string& r4, const std::string& r5) {
  return batch_record(r1) + batch_record(r2) + batch_record(r3) + batch_record(r4) + batch_record(r5);
}

// A base file of count records.
inline std::string batch_base_file(int count, const std::string& records) {
  return direct_file(false, "070C ", BATCH_RECORD, count, records);
}

// An entry as the tests plant it.
struct planted_entry {
  std::string command;
  int priority = 0;
  int important = 0;
  int status = 1;  // waiting
  int released = 0;
  std::string user = "NULL";
  int times = 100;  // heure_depart and battement
};

inline std::string planted_records(const planted_entry& e) {
  const std::string t = std::to_string(e.times);
  return batch_entry_records(e.user + "|" + (e.command.empty() ? "NULL" : e.command), "NULL|NULL", "NULL",
                             std::to_string(e.status) + " " + t + " " + t + " " + std::to_string(e.released),
                             std::to_string(e.priority) + " " + std::to_string(e.important) + " ");
}

// A whole base: the header and the entries, keys from 1.
inline std::string planted_base(const std::vector<planted_entry>& entries) {
  std::string records = batch_entry_records("$KVTZONE/kvtbatch.inf|NULL", "NULL|NULL", "NULL", "1 100 100 1", "0 0 ");
  for (const planted_entry& e : entries) records += planted_records(e);
  return batch_base_file(static_cast<int>(5 * (entries.size() + 1)), records);
}

// The text of record k (from 1) of a base's bytes, up to its NUL.
inline std::string batch_record_text(const std::string& bytes, int k) {
  std::string r = bytes.substr(BATCH_DATA + (k - 1) * BATCH_RECORD, BATCH_RECORD);
  return r.substr(0, r.find('\0'));
}

// The status record of entry key: "status start heartbeat released".
inline std::string batch_status_of(const std::string& bytes, int key) { return batch_record_text(bytes, 5 * key + 4); }

// The keys of a log that runs of the tests' stand-in procedure wrote (one
// key a line), counted.
inline std::map<int, int> key_counts(const std::string& text) {
  std::map<int, int> n;
  for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    if (nl > at) ++n[std::stoi(text.substr(at, nl - at))];
  return n;
}
