// Helpers of the step-3 tests: a scratch installation holding the work
// files of one step-3 run, and the surface file and journal records that
// step 3 must write, built independently of the record I/O facility.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/work_records.h"

namespace step3_test {

using namespace vda_fixture;

// The 16 significant digits and the decimal exponent of x (x = 0.d1d2... * 10^e).
inline void digits16(double x, std::string& digits, int& exponent) {
  // For 123.5 the buffer holds 1.235000000000000e+02. Dropping the point gives the 16 digits
  // 1235000000000000, and the exponent goes from 2 to 3 because the value is now read as 0.1235 *
  // 10^3.
  char b[64];
  std::snprintf(b, sizeof b, "%.15e", x < 0 ? -x : x);
  digits = std::string(1, b[0]) + std::string(b + 2, 15);
  exponent = std::atoi(std::strchr(b, 'e') + 1) + 1;
}

// An 8-byte real with the edit descriptor E26.18.
inline std::string e26_18(double x) {
  std::string body;
  // Zero is set apart because digits16 would give it exponent 1, and the field must show E+00.
  if (x == 0) {
    body = "." + std::string(18, '0') + "E+00";
  } else {
    std::string d;
    int e = 0;
    digits16(x, d, e);
    char ex[16];
    // A three-digit exponent takes the place of the letter E, so both forms are four characters
    // wide: 1e100 ends in +101, while 1.0 ends in E+01.
    if (e > 99 || e < -99)
      std::snprintf(ex, sizeof ex, "%c%03d", e < 0 ? '-' : '+', e < 0 ? -e : e);
    else
      std::snprintf(ex, sizeof ex, "E%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
    // The format asks for 18 decimals but the value carries 16 digits, so two zeros fill up. 1.0
    // becomes .100000000000000000E+01, 23 characters, with three blanks in front.
    body = std::string(x < 0 ? "-" : "") + "." + d + "00" + ex;
  }
  return std::string(26 - body.size(), ' ') + body;
}

// An 8-byte real written list-directed (24 columns).
inline std::string list_real(double x) {
  std::string body;
  std::string d;
  int e = 0;
  if (x == 0) {
    body = "0." + std::string(15, '0') + "E+000";
  } else {
    digits16(x, d, e);
    const std::string sign = x < 0 ? "-" : "";
    // Values from 1 up to below 10^7 are written without an exponent. Others take the E form: 0.5
    // has e = 0 and becomes 5.000000000000000E-001.
    if (e >= 1 && e <= 7) {
      std::string dec = d.substr(static_cast<std::size_t>(e));
      // There are 15 decimals whatever the size of the whole part. 12.5 has e = 2, which leaves 14
      // digits after the point, so one zero is added.
      dec.resize(15, '0');
      body = sign + d.substr(0, static_cast<std::size_t>(e)) + "." + dec;
    } else {
      char ex[16];
      // One digit stands before the point here, so the printed exponent is one less than the e of
      // digits16.
      std::snprintf(ex, sizeof ex, "E%c%03d", e - 1 < 0 ? '-' : '+', e - 1 < 0 ? 1 - e : e - 1);
      body = sign + d.substr(0, 1) + "." + d.substr(1) + ex;
    }
  }
  return std::string(24 - body.size(), ' ') + body;
}

// The records step 3 writes for a surface (face: with its CONS blocks).
inline std::string surface_text(const surface& s, bool face, int number,
                                const std::vector<std::vector<segment>>& cons = {}) {
  std::string t = int_field(s.nps, 5) + int_field(s.npt, 6) + int_field(8, 4) + "      .000" + " * " +
                  (face ? "(TRIM FACE VDA  $" : "(FACE VDA  $") + int_field(number, 5) + ")\r\n";
  // A row of nps patches has nps + 1 boundaries, so the count printed is one more than the number
  // of patches.
  t += " " + int_field(s.nps + 1, 11) + "   (nombres de parametre globaux en u)\r\n";
  for (double x : s.u) t += " " + list_real(x) + "\r\n";
  t += " " + int_field(s.npt + 1, 11) + "   (nombres de parametre globaux en v)\r\n";
  for (double x : s.v) t += " " + list_real(x) + "\r\n";
  // Patches are stored with u running fastest but written with v running fastest: a 2 x 2 surface
  // is taken in the index order 0, 2, 1, 3.
  for (int iu = 0; iu < s.nps; ++iu)
    for (int jv = 0; jv < s.npt; ++jv) {
      const patch& p = s.patches[static_cast<std::size_t>(jv * s.nps + iu)];
      // The v order comes before the u order, so a patch with IU 3 and IV 4 starts with 4 and 3.
      t += int_field(p.iv, 5) + int_field(p.iu, 6) + int_field(4, 4) + "      .000 *\r\n";
      for (std::size_t k = 0; k + 2 < p.xyz.size(); k += 3)
        t += e26_18(p.xyz[k]) + e26_18(p.xyz[k + 1]) + e26_18(p.xyz[k + 2]) + "\r\n";
    }
  for (const auto& segs : cons)
    for (const segment& g : segs) {
      // Every segment gets a header of its own with its point count, and its points are written as
      // u, v and a zero third coordinate.
      t += int_field(static_cast<int>(g.u.size()), 5) + int_field(1, 6) + int_field(4, 4) + "      .000\r\n";
      for (std::size_t k = 0; k < g.u.size(); ++k) t += e26_18(g.u[k]) + e26_18(g.v[k]) + e26_18(0.0) + "\r\n";
    }
  return t;
}

inline std::string stars() { return std::string(25, '*'); }

// The records of a list-directed write of texts only, as they stand in a
// file: one leading blank, at most 79 characters after it, a longer text
// continued on the next record.
inline std::string list_texts(const std::vector<std::string>& items) {
  std::string out = " ";
  int used = 0;
  for (const std::string& item : items) {
    std::size_t at = 0;
    while (at < item.size()) {
      // The record is broken only when more text is waiting, so a text that ends exactly in column
      // 79 leaves no empty record behind. 100 characters give records of 79 and 21.
      if (used == 79) {
        out += "\r\n ";
        used = 0;
      }
      std::size_t n = std::min<std::size_t>(item.size() - at, static_cast<std::size_t>(79 - used));
      out.append(item, at, n);
      used += static_cast<int>(n);
      at += n;
    }
  }
  return out + "\r\n";
}

// The summary step 3 appends to the journal.
inline std::string summary_text(int faces, int surfaces, const std::string& shown_name) {
  // The lines with a number are put together by hand because list_texts takes texts only.
  // shown_name is the name with its blanks removed; after the 26 characters before it, 53 fit on
  // the first record.
  return list_texts({stars()}) + list_texts({"  "}) + " " + " FACE =" + int_field(faces, 11) + "\r\n" + " " +
         " SURF =" + int_field(surfaces, 11) + "\r\n" + list_texts({" "}) +
         list_texts({"--- output file kvt  ---> ", shown_name}) +
         list_texts({"--- output file info ---> ", "vda.jou "}) + list_texts({"  "}) + list_texts({stars()}) +
         list_texts({"****  end step 3 ********"}) + list_texts({stars()});
}

inline std::string start_text() {
  return list_texts({stars()}) + list_texts({"****** step 3 ***********"}) + list_texts({stars()});
}

inline std::string face_line(const std::string& surface, int ncons, int nps, int npt) {
  return " " + std::string(" FACE ") + name8(surface) + " nbcons " + int_field(ncons, 11) + " nu= " +
         int_field(nps, 11) + " nv=" + int_field(npt, 11) + "\r\n";
}

inline std::string surf_line(const std::string& surface, int nps, int npt) {
  return " " + std::string(" SURF ") + name8(surface) + " nu= " + int_field(nps, 11) + " nv=" +
         int_field(npt, 11) + "\r\n";
}

// Collects the work files in memory, so a test can add bad records or cut bytes off before they
// reach the disk. Nothing is written until write(), which run() calls first.
struct step3_run {
  scratch_install s;
  data_file data;
  std::string surf, cons, face;
  std::string out_name;

  step3_run() { out_name = s.work() + "/surface.srf"; }

  int add_surface(const std::string& name, const surface& sf) {
    // The qualified name is needed because this member hides the fixture function. The record
    // number it returns goes into the index record, linking the name to its block in data.vda.
    const int r = vda_fixture::add_surface(data, sf);
    surf += surf_record(name, r, sf.nps, sf.npt);
    return r;
  }
  int add_cons(const std::string& name, const std::string& surface, const std::vector<segment>& segs) {
    const int r = vda_fixture::add_cons(data, segs);
    cons += cons_record(name, r, surface);
    return r;
  }
  void add_face(const std::string& surface, const std::vector<std::vector<std::string>>& loops) {
    face += face_group(surface, loops);
  }

  void write() const {
    write_file(s.tmp() + "/data.vda", data.bytes);
    write_file(s.tmp() + "/surf.vda", surf);
    write_file(s.tmp() + "/cons.vda", cons);
    write_file(s.tmp() + "/face.vda", face);
    write_file(s.tmp() + "/vda.nom", s.work() + "/input.vda\r\n" + out_name + "\r\n");
  }

  run_result run(const std::string& program = "kvtvda31") const {
    write();
    return s.run(program);
  }
  std::string output() const { return read_file(out_name); }
  std::string journal() const { return read_file(s.zone() + "/vda.jou"); }
};

// A small surface of nps x npt patches of orders iu x iv; base tells the
// surfaces apart.
inline surface small_surface(int nps, int npt, int iu, int iv, double base) {
  surface s;
  s.nps = nps;
  s.npt = npt;
  for (int k = 0; k <= nps; ++k) s.u.push_back(k * 0.5);
  for (int k = 0; k <= npt; ++k) s.v.push_back(k * 1.25 - 1);
  // Patches start 100 apart, so base 1 gives first values 1, 101, 201 and 301, and a patch out of
  // place shows up in the text.
  for (int k = 0; k < nps * npt; ++k) s.patches.push_back(numbered_patch(iu, iv, base + 100 * k));
  return s;
}

inline std::vector<segment> small_cons(int nseg, int order, double base) {
  std::vector<segment> segs;
  for (int g = 0; g < nseg; ++g) {
    segment s;
    for (int k = 0; k < order; ++k) {
      // Segment g starts at base + g. With base 3 and order 2 the points are (3, -1) and (3.125,
      // -2); bases not divisible by 3 give v values that use all 16 digits.
      s.u.push_back(base + g + k * 0.125);
      s.v.push_back(-(base + g) / 3.0 - k);
    }
    segs.push_back(s);
  }
  return segs;
}

}  // namespace step3_test
