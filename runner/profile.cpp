#include "runner/profile.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/fs.h"
#include "runner/paths.h"
#include "runner/text.h"

namespace {

// ---- the list container of the summary: a doubly linked list of data
// pointers; clearing it frees the nodes, never the data.

struct list_node {
  void* data;
  list_node* next;
  list_node* prev;
};

struct prof_list {
  int count = 0;
  list_node* first = nullptr;
  list_node* last = nullptr;
};

prof_list* list_create() { return new (std::nothrow) prof_list; }

bool list_push_back(prof_list* list, void* data) {
  auto* node = new (std::nothrow) list_node{data, nullptr, list->last};
  if (!node) return false;
  if (list->last)
    list->last->next = node;
  else
    list->first = node;
  list->last = node;
  list->count++;
  return true;
}

list_node* list_head(prof_list* list) { return list->first; }
list_node* node_next(list_node* node) { return node->next; }
void* node_data(list_node* node) { return node->data; }

// The first node whose data satisfies the predicate (given the context),
// or null.
list_node* list_find(prof_list* list, bool (*pred)(const void* data, const void* context), const void* context) {
  for (list_node* n = list_head(list); n; n = node_next(n))
    if (pred(node_data(n), context)) return n;
  return nullptr;
}

// Calls fn on the data of each node in order (of those the predicate
// accepts, when one is given); the next node is taken before the call, so
// fn may free the data. The number of calls.
int list_foreach(prof_list* list, void (*fn)(void* data, void* context), void* context,
                 bool (*pred)(const void* data) = nullptr) {
  int calls = 0;
  for (list_node* n = list_head(list); n;) {
    list_node* next = node_next(n);
    if (!pred || pred(node_data(n))) {
      fn(node_data(n), context);
      calls++;
    }
    n = next;
  }
  return calls;
}

// Exchange sort: at each node from the first to the last but one, every
// later node whose data the comparison does not let stay behind exchanges
// its data with it at once, so that the following comparisons at that node
// use the new data.
void list_sort(prof_list* list, bool (*may_stay_ahead)(const void* a, const void* b)) {
  for (list_node* i = list_head(list); i && node_next(i); i = node_next(i))
    for (list_node* j = node_next(i); j; j = node_next(j))
      if (!may_stay_ahead(i->data, j->data)) {
        void* d = i->data;
        i->data = j->data;
        j->data = d;
      }
}

void list_clear(prof_list* list) {
  for (list_node* n = list->first; n;) {
    list_node* next = n->next;
    delete n;
    n = next;
  }
  *list = prof_list{};
}

// ---- the items

const char* const CPU_NAME = "CPU";

struct prof_item {
  std::string name;  // kept whole, whatever its length
  float total;
  int32_t count;
};

prof_item* prof_item_new(const std::string& name, float seconds) {
  return new (std::nothrow) prof_item{name, seconds, 1};
}

void prof_item_free(void* item, void*) { delete static_cast<prof_item*>(item); }

bool prof_has_name(const void* item, const void* name) {
  return static_cast<const prof_item*>(item)->name == *static_cast<const std::string*>(name);
}

bool prof_is_cpu(const void* item, const void*) { return static_cast<const prof_item*>(item)->name == CPU_NAME; }

bool prof_cmp_total(const void* a, const void* b) {
  return !(static_cast<const prof_item*>(b)->total > static_cast<const prof_item*>(a)->total);
}

bool prof_add_sample(prof_list* list, const std::string& name, float seconds) {
  if (list_node* n = list_find(list, prof_has_name, &name)) {
    auto* item = static_cast<prof_item*>(node_data(n));
    // A sum beyond single precision stays at its largest value.
    item->total += seconds;
    if (!std::isfinite(item->total)) item->total = std::copysign(FLT_MAX, item->total);
    if (item->count < INT32_MAX) item->count++;
    return true;
  }
  prof_item* item = prof_item_new(name, seconds);
  if (item && list_push_back(list, item)) return true;
  delete item;
  return false;
}

// What prof_print_item needs: the CPU total and the block being built.
struct print_context {
  float cpu_total;
  bool have_cpu;
  std::string block;
};

void prof_print_item(void* data, void* context) {
  const auto* item = static_cast<const prof_item*>(data);
  auto* c = static_cast<print_context*>(context);
  // Without a CPU line, or with a total of 0, a share has no meaning: 0.00.
  float percent = 0;
  if (c->have_cpu && c->cpu_total != 0 && std::isfinite(c->cpu_total)) {
    percent = static_cast<float>(static_cast<double>(item->total / c->cpu_total) * 100.0);
    if (!std::isfinite(percent)) percent = 0;
  }
  // Room for the widest numbers single precision gives (near 3.4e38).
  char head[160];
  std::snprintf(head, sizeof head, "***  %6.2f %%  %8.1f s %5d call%c <", static_cast<double>(percent),
                static_cast<double>(item->total), item->count, item->count == 1 ? ' ' : 's');
  c->block += head;
  c->block += item->name;
  c->block += ">\n";
}

// ---- reading the timing text

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number at text[at]: optional sign, digits with an optional
// point (at least one digit), an optional exponent. Its length, 0 when
// there is none.
std::size_t decimal_length(const std::string& text, std::size_t at) {
  std::size_t i = at, n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) i++;
  std::size_t digits = 0;
  while (i < n && is_digit(text[i])) i++, digits++;
  if (i < n && text[i] == '.') {
    i++;
    while (i < n && is_digit(text[i])) i++, digits++;
  }
  if (digits == 0) return 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < n && (text[e] == '+' || text[e] == '-')) e++;
    if (e < n && is_digit(text[e])) {
      while (e < n && is_digit(text[e])) e++;
      i = e;
    }
  }
  return i - at;
}

// The pairs after the header: a word and a number each, until a pair
// cannot be read (the end, or no number where one should be, or one that
// single precision cannot hold). False when memory ran out.
bool read_pairs(const std::string& text, std::size_t at, prof_list* list) {
  std::size_t n = text.size();
  for (;;) {
    while (at < n && is_white_space(text[at])) at++;
    std::size_t b = at;
    while (at < n && !is_white_space(text[at])) at++;
    if (at == b) return true;
    std::string name = text.substr(b, at - b);
    while (at < n && is_white_space(text[at])) at++;
    std::size_t len = decimal_length(text, at);
    if (len == 0) return true;
    float seconds = std::strtof(text.substr(at, len).c_str(), nullptr);
    if (!std::isfinite(seconds)) return true;
    at += len;
    if (!prof_add_sample(list, name, seconds)) return false;
  }
}

void cannot_open(const std::string& path) {
  std::fflush(stdout);
  std::fprintf(stderr, "*** Cannot open file %s\n", path.c_str());
}

// The summary of a timing text into the profile file at profile_path.
void summarise(const std::string& text, const std::string& profile_path) {
  int out = profile_path.empty() ? -1 : plat_open_write(profile_path.c_str(), PLAT_WRITE_APPEND);
  if (out < 0) {
    cannot_open(profile_path);
    return;
  }
  prof_list* list = list_create();
  if (!list) {
    plat_close(out);
    std::fflush(stdout);
    std::fputs("*** Cannot create process list.\n", stderr);
    return;
  }
  // The header is the first line, read whole.
  std::size_t eol = text.find('\n');
  std::size_t body = eol == std::string::npos ? text.size() : eol + 1;
  // Appended piece by piece: a literal + a temporary string draws g++ 12's
  // false -Wrestrict warning at -O3 (GCC bug 105329).
  print_context context{0, false, "\n"};
  context.block.append(text, 0, body);
  if (!read_pairs(text, body, list)) {
    std::fflush(stdout);
    std::fputs("*** Cannot create process list.\n", stderr);
  }
  if (list_node* cpu = list_find(list, prof_is_cpu, nullptr)) {
    context.have_cpu = true;
    context.cpu_total = static_cast<prof_item*>(node_data(cpu))->total;
  }
  list_sort(list, prof_cmp_total);
  list_foreach(list, prof_print_item, &context);
  list_foreach(list, prof_item_free, nullptr);
  list_clear(list);
  delete list;
  // One write, so that the blocks of runners summarising at once never mix.
  bool ok = plat_write_all(out, context.block.data(), context.block.size()) == 0;
  ok = plat_close(out) == 0 && ok;
  if (!ok) {
    std::fflush(stdout);
    std::fprintf(stderr, "*** Cannot write file %s\n", profile_path.c_str());
  }
  std::fwrite(context.block.data(), 1, context.block.size(), stdout);
  std::fflush(stdout);
}

std::string profile_path() {
  std::string path;
  configured_path("$KVTZONE/kvtprof.clk", path);
  return path;
}

}  // namespace

int prof_summary() {
  std::string timing_path, text;
  configured_path("$KVTZONE/kvttime.clk", timing_path);
  file_status st;
  if (timing_path.empty() || plat_read_whole_file(timing_path.c_str(), text, st) != 0) {
    cannot_open(timing_path);
    return 0;
  }
  summarise(text, profile_path());
  return 0;
}

int prof_summary_of(const std::string& timing_text) {
  summarise(timing_text, profile_path());
  return 0;
}
