// Zone and tool files forged byte by byte, and a scratch zone for the store
// tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/env.h"
#include "records/journal_internal.h"
#include "records/zone_internal.h"
#include "tests/records/child_process.h"
#include "tests/records/record_bytes.h"
#include "tests/support/scratch.h"

// A zone record body of the layout: flag, code, value.
inline std::string text_body(char flag, const std::string& code, const std::string& text) {
  std::size_t slot = 80 * (text.size() / 80 + 1);
  std::string b = std::string("001C 002C 001S ", 15) + '\0' + flag + code;
  std::size_t n = text.empty() ? 1 : text.size();
  b += static_cast<char>(n);
  b += text + std::string(slot - text.size(), '\1');
  return b;
}
inline std::string int_body(bool big, char flag, const std::string& code, int v) {
  rec_bytes b{big, {}};
  b.text0("001C 002C 001I ").byte(flag).raw(code).i32(v);
  return b.b;
}
inline std::string real_body(bool big, const std::string& code, float v) {
  rec_bytes b{big, {}};
  b.text0("001C 002C 001R ").byte(' ').raw(code).f32(v);
  return b.b;
}
inline std::string pair_body(bool big, const std::string& code, int a, int c) {
  rec_bytes b{big, {}};
  b.text0("001C 002C 002I ").byte(' ').raw(code).i32(a).i32(c);
  return b.b;
}

// A whole file of bodies, header as a close leaves it.
inline std::string zone_file_of(bool big, const std::vector<std::string>& bodies) {
  std::string recs;
  int prev = 0, last = 160, pos = 160;
  for (auto& b : bodies) {
    last = pos;
    recs += seq_record(big, b, prev);
    prev = static_cast<int>(b.size());
    pos += 4 + prev;
  }
  return seq_header(big, last, static_cast<int>(bodies.size())) + recs;
}

// A scratch installation whose zone directory both stores use; both are
// left closed and forgotten at the end.
struct zone_env {
  scratch_install s;
  std::string inf, lck;
  zone_env() {
    plat_setenv("KVTZONE", (s.zone() + "/").c_str());
    inf = s.zone() + "/zone.inf";
    lck = s.zone() + "/zone.lck";
  }
  ~zone_env() {
    zone_cleanup();
    zone_forget_state();
    outil_cleanup();
    outil_forget_state();
    plat_unsetenv("KVTZONE");
    outil_reset_dir();
  }
};

// In a forked child: forget the parent's open zone file without touching it.
inline void forget_inherited_zone() {
  zone_forget_state();
  outil_forget_state();
}

// A child that first forgets the zone file it inherited.
inline pid_t start_zone_child(const std::function<int()>& fn) {
  return start([&fn] {
    forget_inherited_zone();
    return fn();
  });
}

// Standard output of fn (a dump), run in a child that leaves at once.
inline std::string output_of(const std::function<void()>& fn) {
  return run_in_child([&fn] {
           fn();
           std::fflush(stdout);
           std::_Exit(0);
         }).out;
}

inline std::string read_su(int& r) {
  char buf[256];
  zone_read_SU(r, buf, sizeof buf);
  return r > 0 ? std::string(buf) : std::string();
}

// Every live SU text in file order.
inline std::vector<std::string> all_su() {
  std::vector<std::string> out;
  int r = 0;
  for (;;) {
    std::string t = read_su(r);
    if (r <= 0) break;
    out.push_back(t);
  }
  return out;
}

// Writers at once: one child per writer appends each of its texts
// "w<writer>-<i>" and rewrites it in place as "... done", through write
// (text, record-number argument); the child's exit code tells what failed.
inline std::vector<pid_t> start_writers(int writers, int each,
                                        const std::function<void(const std::string&, int&)>& write) {
  std::vector<pid_t> pids;
  for (int p = 0; p < writers; ++p)
    pids.push_back(start_zone_child([p, each, &write] {
      for (int i = 0; i < each; ++i) {
        std::string t = "w" + std::to_string(p) + "-" + std::to_string(i);
        int r = 0;
        write(t, r);
        if (r <= 0) return 1;
        int n = r;
        write(t + " done", r);
        if (r != n) return 2;
      }
      return 0;
    }));
  return pids;
}

// Every writer's texts, each once and rewritten, and nothing else.
inline void expect_every_text_once(const std::vector<std::string>& all, int writers, int each) {
  EXPECT_EQ(all.size(), static_cast<std::size_t>(writers * each));
  std::map<std::string, int> seen;
  for (auto& t : all) seen[t]++;
  for (int p = 0; p < writers; ++p)
    for (int i = 0; i < each; ++i)
      EXPECT_EQ(seen["w" + std::to_string(p) + "-" + std::to_string(i) + " done"], 1) << p << " " << i;
}
