// Parsing of format texts into their node list.
#include <cctype>

#include "base/import/recio_impl.h"

namespace {

// Recursive descent over the text: list() reads items, and item() calls list() again for the
// contents of a group. Nodes are appended in text order and stay in out_ after a failure, so the
// caller has to discard them.
class format_parser {
 public:
  format_parser(std::string_view text, io_format::parsed& out) : s_(text), out_(out) {}

  void run() {
    skip_blanks();
    if (!eat('(')) return fail("a format begins with '('");
    int last_group = -1;
    if (!list(0, &last_group)) return;
    skip_blanks();
    if (!eat(')')) return fail("')' expected");
    skip_blanks();
    if (i_ < s_.size()) return fail("text after the closing ')'");
    out_.nodes.push_back(fmt_node{});  // F_END
    // A restart repeats the last group at depth 0 with its count, or the whole format when there
    // is none. In (I5,2(F8.2,A4)) the nodes are I, GROUP, F, A, END_GROUP, END, and reversion is
    // 1.
    out_.reversion = last_group >= 0 ? last_group : 0;
  }

 private:
  std::string_view s_;
  io_format::parsed& out_;
  std::size_t i_ = 0;
  bool failed_ = false;
  long scale_ = 1;  // product of the repeat counts of the enclosing groups
  static constexpr long MAX_REPEAT = 1000000;

  // The first message stands, so a caller may fail again on its way out, as after number(),
  // without hiding the cause.
  void fail(const char* why) {
    if (!failed_) {
      failed_ = true;
      out_.error = std::string(why) + " at column " + std::to_string(i_ + 1);
    }
  }
  void skip_blanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  // Moves i_ past blanks, so that it stands on the character returned. The result is in upper
  // case: compare it with capitals.
  char peek() {
    skip_blanks();
    return i_ < s_.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(s_[i_]))) : '\0';
  }
  bool eat(char c) {
    if (peek() == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // An unsigned number (blanks inside are ignored); -1 when there is none.
  int number() {
    if (!std::isdigit(static_cast<unsigned char>(peek()))) return -1;
    long v = 0;
    // peek() skips blanks between digits too: I5 3X reads as I53 followed by X, and a comma keeps
    // the two apart.
    while (std::isdigit(static_cast<unsigned char>(peek()))) {
      v = v * 10 + (s_[i_] - '0');
      // Tested at each digit, so a long run of digits cannot overflow v. Repeat counts obey this
      // limit as well as widths.
      if (v > FMT_MAX_WIDTH) {
        fail("number too large");
        return -1;
      }
      ++i_;
    }
    return static_cast<int>(v);
  }

  // The items up to the ')' that closes the list (not consumed). At depth 0,
  // *last_group receives the index of the last group's node.
  bool list(int depth, int* last_group) {
    bool any = false;
    for (;;) {
      char c = peek();
      if (c == ')') {
        if (!any && depth > 0) {
          fail("empty group");
          return false;
        }
        return true;
      }
      if (c == '\0') {
        fail("')' missing");
        return false;
      }
      // Commas are skipped wherever an item may start: (I5,,A4) and (I5A4) give the same nodes.
      if (c == ',') {
        ++i_;
        continue;
      }
      if (!item(depth, last_group)) return false;
      any = true;
    }
  }

  void push(fmt_op op, int rep, int w = 0, int d = 0) {
    fmt_node n;
    n.op = op;
    n.rep = rep;
    n.w = w;
    n.d = d;
    out_.nodes.push_back(n);
    if (fmt_takes_item(op)) out_.has_data = true;
  }

  bool quoted(int rep) {
    // Read straight from s_, since peek() would drop blanks and change the case of the text.
    char q = s_[i_++];
    std::string text;
    for (;;) {
      if (i_ >= s_.size()) {
        fail("quoted text not closed");
        return false;
      }
      char c = s_[i_++];
      if (c == q) {
        if (i_ < s_.size() && s_[i_] == q) {
          text += q;
          ++i_;
          continue;
        }
        break;
      }
      text += c;
    }
    fmt_node n;
    n.op = F_LIT;
    n.rep = rep;
    n.lit_off = static_cast<int>(out_.literals.size());
    n.lit_len = static_cast<int>(text.size());
    out_.literals += text;
    out_.nodes.push_back(n);
    return true;
  }

  bool item(int depth, int* last_group) {
    int rep = number();
    if (failed_) return false;
    if (rep == 0) {
      fail("repeat count 0");
      return false;
    }
    // One pass of the format stays bounded.
    if (scale_ * (rep < 0 ? 1 : rep) > MAX_REPEAT) {
      fail("repeat counts too large");
      return false;
    }
    char c = peek();
    if (c == '(') {
      // fmt_walk keeps an entry for each open group in arrays sized from this limit.
      if (depth + 1 > FMT_MAX_DEPTH) {
        fail("groups nested too deep");
        return false;
      }
      ++i_;
      // An index rather than a reference, because parsing the contents appends nodes and may
      // reallocate the vector.
      int at = static_cast<int>(out_.nodes.size());
      push(F_GROUP, rep < 0 ? 1 : rep);
      long outer = scale_;
      // Counts multiply with depth: inside 1000(1000(...)) scale_ is 1000000, so I5 is accepted
      // there and 2I5 refused.
      scale_ *= rep < 0 ? 1 : rep;
      bool ok = list(depth + 1, nullptr);
      scale_ = outer;
      if (!ok) return false;
      if (!eat(')')) {
        fail("')' expected");
        return false;
      }
      int end = static_cast<int>(out_.nodes.size());
      push(F_END_GROUP, 1);
      out_.nodes[at].match = end;
      out_.nodes[end].match = at;
      if (depth == 0 && last_group) *last_group = at;
      return true;
    }
    if (c == '\'' || c == '"') return quoted(rep < 0 ? 1 : rep);
    if (c == '/') {
      ++i_;
      push(F_SLASH, rep < 0 ? 1 : rep);
      return true;
    }
    if (c == '$' || c == '\\') {
      if (rep > 0) return fail("repeat count before '$'"), false;
      ++i_;
      push(F_DOLLAR, 1);
      return true;
    }
    if (c == 'X') {
      ++i_;
      // The count becomes the width: 3X is one node with w = 3 and rep = 1.
      push(F_X, 1, rep < 0 ? 1 : rep);
      return true;
    }
    if (c == 'B') {
      ++i_;
      char b = peek();
      if (rep > 0 || (b != 'N' && b != 'Z')) return fail("BN or BZ expected"), false;
      ++i_;
      push(b == 'N' ? F_BN : F_BZ, 1);
      return true;
    }
    // Done only here because the branches above need -1 to tell a missing count from a written 1.
    if (rep < 0) rep = 1;
    if (c == 'A' || c == 'I') {
      ++i_;
      int w = number();
      if (failed_) return false;
      if (w == 0) return fail("width 0"), false;
      push(c == 'A' ? F_A : F_I, rep, w < 0 ? 0 : w);
      return true;
    }
    if (c == 'F' || c == 'E' || c == 'D') {
      ++i_;
      int w = number();
      if (w <= 0) return fail("width expected"), false;
      if (!eat('.')) return fail("'.' expected"), false;
      int d = number();
      if (d < 0) return fail("decimals expected"), false;
      // The point takes a column of its own: F5.4 passes, F5.5 does not.
      if (d >= w) return fail("decimals do not fit the width"), false;
      push(c == 'F' ? F_F : c == 'E' ? F_E : F_D, rep, w, d);
      return true;
    }
    fail("unknown edit descriptor");
    return false;
  }
};

// The flat form of the first pass (recio_impl.h); a format without a
// descriptor that takes an item has none.
void flatten(io_format::parsed& p) {
  std::vector<fmt_node> flat;
  bool fits = true;
  // With the largest item count the walk cannot run out of items. It ends when the first callback
  // refuses a node, or at F_END, where the second one returns an error instead of starting again.
  // The status is ignored, as fits tells the two apart.
  fmt_walk(
      p, static_cast<std::size_t>(-1),
      [&](const fmt_node& n, int) -> int {
        if (n.op == F_SLASH || n.op == F_DOLLAR || flat.size() == FMT_FLAT_NODES) {
          fits = false;
          return IOERR_FORMAT;
        }
        if (n.op == F_BN || n.op == F_BZ) return IO_OK;
        fmt_node one = n;
        one.rep = 1;
        flat.push_back(one);
        return IO_OK;
      },
      [] { return IOERR_FORMAT; });  // the end of the first pass
  if (!fits || !p.has_data) return;
  // For example, (2(I5,1X)) unrolls to I5, X, I5, X, which gives flat_items 2 and flat_width 12.
  for (const fmt_node& n : flat) {
    if (fmt_takes_item(n.op)) ++p.flat_items;
    switch (n.op) {
      case F_LIT: p.flat_width += n.lit_len; break;
      case F_I: p.flat_width += n.w ? n.w : LIST_INT_WIDTH; break;
      default: p.flat_width += n.w; break;
    }
  }
  p.flat = std::move(flat);
}

}  // namespace

io_format::io_format(std::string_view text) : p_(std::make_unique<parsed>()) {
  p_->text = std::string(text);
  format_parser(p_->text, *p_).run();
  if (!p_->error.empty()) {
    p_->nodes.clear();
    // The lone F_END keeps the list walkable: without items a walk ends there, and with items the
    // cleared has_data makes it return IOERR_FORMAT.
    p_->nodes.push_back(fmt_node{});
    p_->has_data = false;
    return;
  }
  int found = -1;
  bool other = false;
  // The bound leaves out the closing F_END. Group nodes count as other, so (BN,I5) has a single
  // node, while (2I5) and (1(I5)) have none.
  for (std::size_t k = 0; k + 1 < p_->nodes.size(); ++k) {
    const fmt_node& n = p_->nodes[k];
    if (n.op == F_BN || n.op == F_BZ) continue;
    if (fmt_takes_item(n.op) && n.rep == 1 && found < 0) found = static_cast<int>(k);
    else other = true;
  }
  if (!other) p_->single = found;
  flatten(*p_);
}

io_format::~io_format() = default;

// The view points into this object's own copy and must not outlive it.
std::string_view io_format::text() const { return p_->text; }
