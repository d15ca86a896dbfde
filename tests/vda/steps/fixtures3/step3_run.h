// A scratch installation holding the work files of one step-3 run.
#pragma once

#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/vda/steps/fixtures3/work_files.h"

namespace fixtures3 {

// Builds the work files that a step 3 program reads and the journal lines expected from it. A test
// adds surfaces, CONS and faces to a step3_run, whose run() writes everything out and starts the
// program; output() and journal() then read the results. The binary blocks share one growing data
// file, so the order of the add calls fixes the record numbers stored in the text files.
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
      // Tested only while text remains, so a text ending exactly in column 79 leaves no empty
      // record behind it. After the 26 characters of "--- output file kvt  ---> ", a name of 60 is
      // split into 53 and 7.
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

struct step3_run {
  scratch_install s;
  data_file data;
  std::string surf, cons, face;
  std::string out_name;

  step3_run() { out_name = s.work() + "/surface.srf"; }

  int add_surface(const std::string& name, const surface& sf) {
    // The qualifier is needed because the member of the same name hides the free function. The
    // result is the block's first record, counted from 1: a 1 x 1 surface with a 2 x 2 patch takes
    // 1 + 4 + 4 + 12 = 21 records, so the next block starts at 22.
    const int r = fixtures3::add_surface(data, sf);
    surf += surf_record(name, r, sf.nps, sf.npt);
    return r;
  }
  int add_cons(const std::string& name, const std::string& surface, const std::vector<segment>& segs) {
    const int r = fixtures3::add_cons(data, segs);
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
    // Replaces all the work files, so a test changes the members, not the files, before calling
    // this.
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
  // Patches are stored with the u index fastest: with nps = 2, patch 3 is u index 1, v index 1.
  // Steps of 100 keep the coefficients of different patches apart for orders up to 10.
  for (int k = 0; k < nps * npt; ++k) s.patches.push_back(numbered_patch(iu, iv, base + 100 * k));
  return s;
}

inline std::vector<segment> small_cons(int nseg, int order, double base) {
  std::vector<segment> segs;
  for (int g = 0; g < nseg; ++g) {
    segment s;
    for (int k = 0; k < order; ++k) {
      // Steps of 1/8 keep u values distinct between segments up to order 8.
      s.u.push_back(base + g + k * 0.125);
      s.v.push_back(-(base + g) / 3.0 - k);
    }
    segs.push_back(s);
  }
  return segs;
}

}  // namespace fixtures3
