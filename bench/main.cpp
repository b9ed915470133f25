// The benchmark program's entry point and its one table.
//
// Google Benchmark runs every registered benchmark; the table reporter keeps
// each result as nanoseconds per operation and, at the end, prints one
// table: benchmark, ns per op, baseline ns, ratio. Below it, each target
// that the figures are held to, met or missed, so a run says at once where
// to look. Command-line flags of Google Benchmark (--benchmark_filter,
// --benchmark_min_time) work as usual; the rows' repetitions run interleaved
// unless --benchmark_enable_random_interleaving=false.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_rig.h"

// --- Counting the heap -------------------------------------------------------
//
// Every allocation of the program carries its size in a 16-byte header, so
// the bytes live can be told at any time; the figures are the sizes asked
// for, without the allocator's own overhead.

namespace {

// The benchmarks run on one thread.
long long gLiveBytes = 0, gLiveBlocks = 0, gAllocations = 0;
constexpr size_t kHeader = 16;

void* Allocate(size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!block) throw std::bad_alloc();
  std::memcpy(block, &size, sizeof(size));
  gLiveBytes += static_cast<long long>(size);
  ++gLiveBlocks;
  ++gAllocations;
  return block + kHeader;
}

void Free(void* p) {
  if (!p) return;
  unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
  size_t size = 0;
  std::memcpy(&size, block, sizeof(size));
  gLiveBytes -= static_cast<long long>(size);
  --gLiveBlocks;
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t& /*tag*/) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& /*tag*/) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t /*size*/) noexcept { Free(p); }
void operator delete[](void* p, size_t /*size*/) noexcept { Free(p); }

HeapCounts CountHeap() { return HeapCounts{gLiveBytes, gLiveBlocks, gAllocations}; }

// --- BenchRig ----------------------------------------------------------------

void BenchRig::SetText(TQParameter* p, const char* text) {
  std::string error;
  if (!p || p->SetValueFromText(text, &error) != TQ_OK) {
    throw std::runtime_error(std::string("cannot set up a benchmark: '") + text + "': " + error);
  }
}

// --- TableReporter -----------------------------------------------------------

namespace {

bool EndsWith(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

std::string Stem(const std::string& name, const char* suffix) {
  return name.substr(0, name.size() - std::strlen(suffix));
}

// A ratio held to a bound.
struct RatioTarget {
  const char* what;
  const char* numerator;    // benchmark names
  const char* denominator;  // null: the numerator's own baseline
  double bound;
};

// Every block within 1.5x of its honest baseline (the block's own logic on
// plain structs); the frame loop's own cost per instance bounded at each
// size and close to linear; the text buffer within 1.1x of std::string
// (the two are at parity at the end of a text, where a strict "no slower"
// flips on noise) and constant in the length at the end.
constexpr double kBlockBound = 1.5;
const char* const kBlocks[] = {
    "Joystick Controller", "Joystick Mapper",     "Joystick Waiter",        "Key Event",
    "Key Waiter",          "Keyboard Controller", "Keyboard Mapper",        "Switch On Key",
    "Input String",        "Get Mouse Position",  "Get Mouse Displacement", "Mouse Waiter",
};

const RatioTarget kRatioTargets[] = {
    {"per instance at 1,000,000 within 2x of at 1,000", "Frame loop, 1000000 instances",
     "Frame loop, 1000 instances", 2.0},
    {"within 1.1x of std::string", "Text entry, type+erase at the end of 512", nullptr, 1.1},
    {"within 1.1x of std::string", "Text entry, type+erase in the middle of 512", nullptr, 1.1},
    {"within 1.1x of std::string", "Text entry, type+erase at the end of 64 KiB", nullptr, 1.1},
    {"within 1.1x of std::string", "Text entry, type+erase in the middle of 64 KiB", nullptr, 1.1},
    {"constant time: at 512 within 1.25x of at 64", "Text entry, type+erase at the end of 512",
     "Text entry, type+erase at the end of 64", 1.25},
    // An observer that overrides nothing costs a frame next to nothing; one
    // that counts every event, little (bench/observer_benchmarks.cpp).
    {"within 1.15x of the frame unobserved", "Frame, 1000 instances, plain observer beside none",
     nullptr, 1.15},
    {"within 1.15x of the frame unobserved", "Frame, 100000 instances, plain observer beside none",
     nullptr, 1.15},
    {"within 1.15x of the frame unobserved", "Frame, 1000000 instances, plain observer beside none",
     nullptr, 1.15},
    {"within 1.3x of the frame unobserved", "Frame, 1000 instances, counting observer beside none",
     nullptr, 1.3},
    {"within 1.3x of the frame unobserved",
     "Frame, 100000 instances, counting observer beside none", nullptr, 1.3},
    {"within 1.3x of the frame unobserved",
     "Frame, 1000000 instances, counting observer beside none", nullptr, 1.3},
};

// A figure held to an absolute bound, in nanoseconds per operation.
struct BoundTarget {
  const char* what;
  const char* name;
  double boundNs;
};

const BoundTarget kBoundTargets[] = {
    {"under 1 s", "Player, recording of 36000 frames, whole", 1e9},
    {"under 0.1 s", "Player, 4000 frames one expectation each, whole", 1e8},
    {"at most 300 ns", "Player, 768 instances traced, per instance per frame", 300},
    // What the player's trace, written in full, adds to a frame.
    {"at most 75 ns per instance per frame", "Player's own cost, 1000 instances", 75},
    {"at most 75 ns per instance per frame", "Player's own cost, 100000 instances", 75},
};

// The player's own cost per instance per frame (what its trace observer
// adds to the engine's frame) stays flat: at each larger size within 1.5x of
// the smallest.
constexpr double kPlayerCostFlatBound = 1.5;
const char* const kPlayerCostSizes[] = {"Player's own cost, 1000 instances",
                                        "Player's own cost, 10000 instances",
                                        "Player's own cost, 100000 instances"};

// The loop's own cost per instance, beyond the behavior calls: the frame
// less its limit row, the same calls made directly with the engine's
// prefetch on the same composition (bench/frame_loop_benchmarks.cpp). Below
// zero, the limit row would be doing more than the frame, and the figure
// says nothing.
struct LoopBound {
  const char* loop;
  double ns;
};
const LoopBound kLoopBounds[] = {
    {"Frame loop, 1000 instances", 15.0},
    {"Frame loop, 100000 instances", 15.0},
    {"Frame loop, 1000000 instances", 15.0},
};

}  // namespace

bool TableReporter::ReportContext(const Context& context) {
  std::printf("machine: %d CPUs at %.0f MHz%s\n", context.cpu_info.num_cpus,
              context.cpu_info.cycles_per_second / 1e6,
              context.cpu_info.scaling == benchmark::CPUInfo::ENABLED
                  ? " (frequency scaling on: figures may vary)"
                  : "");
  std::fflush(stdout);
  return true;
}

void TableReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.error_occurred) {
      std::fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
      continue;
    }
    if (run.run_type == Run::RT_Aggregate) continue;
    double ns = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
    auto items = run.counters.find(kItemsCounter);
    if (items != run.counters.end() && items->second.value > 0) ns /= items->second.value;
    // A benchmark run several times (Repetitions) keeps its least disturbed
    // figure: on a shared machine the others are the noise.
    const std::string name = run.run_name.function_name;
    const auto same =
        std::find_if(rows_.begin(), rows_.end(), [&](const Row& row) { return row.name == name; });
    if (same != rows_.end()) {
      same->nsPerOp = std::min(same->nsPerOp, ns);
      continue;
    }
    rows_.push_back({name, ns});
    std::fprintf(stderr, ".");
  }
}

const TableReporter::Row* TableReporter::Find(const std::string& name) const {
  for (const Row& row : rows_) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

namespace {

void PrintFigure(const TableReporter::Row* row, const TableReporter::Row* of) {
  if (row && row->nsPerOp > 0) {
    std::printf(" %10.2f %6.2f", row->nsPerOp, of->nsPerOp / row->nsPerOp);
  } else {
    std::printf(" %10s %6s", "-", "-");
  }
}

}  // namespace

// Columns: the block (or the frame loop) in ns per op; its honest baseline
// and the ratio to it; the hand-written polling function and the ratio to it.
void TableReporter::PrintTable() const {
  std::printf("\n%-48s %10s %10s %6s %10s %6s\n", "benchmark", "ns per op", "baseline", "ratio",
              "polling", "ratio");
  for (const Row& row : rows_) {
    if (!EndsWith(row.name, kBlockSuffix)) continue;
    const std::string stem = Stem(row.name, kBlockSuffix);
    const std::string label = stem.rfind("Frame loop", 0) == 0 ? stem + ", per instance" : stem;
    // An observed block's row stands beside the block's own baseline.
    const std::string of = EndsWith(stem, kObservedSuffix) ? Stem(stem, kObservedSuffix) : stem;
    std::printf("%-48s %10.2f", label.c_str(), row.nsPerOp);
    PrintFigure(Find(of + kBaselineSuffix), &row);
    PrintFigure(Find(of + kPollingSuffix), &row);
    std::printf("\n");
  }
}

// The player's own cost at each size, and whether it holds flat.
void TableReporter::PrintPlayerCostTarget() const {
  double smallest = 0;
  for (const char* size : kPlayerCostSizes) {
    const Row* traced = Find(std::string(size) + kBlockSuffix);
    if (!traced) continue;
    const double own = traced->nsPerOp;
    if (size == kPlayerCostSizes[0]) {
      smallest = own;
      std::printf("  %-5s %s: the player's own cost per instance per frame (%.1f ns)\n", "", size,
                  own);
      continue;
    }
    const double ratio = smallest > 0 ? own / smallest : 0;
    std::printf(
        "  %-5s %s: the player's own cost per instance per frame within %.1fx of 1,000 "
        "(%.1f ns, %.2fx)\n",
        smallest > 0 && ratio <= kPlayerCostFlatBound ? "ok" : "MISS", size, kPlayerCostFlatBound,
        own, ratio);
  }
}

void TableReporter::PrintTargets() const {
  std::printf("\ntargets\n");
  // Each block unobserved, and observed by an observer that overrides
  // nothing, against its honest baseline.
  for (const char* suffix : {"", kObservedSuffix}) {
    for (const char* block : kBlocks) {
      const std::string name = std::string(block) + suffix;
      const Row* a = Find(name + kBlockSuffix);
      const Row* b = Find(std::string(block) + kBaselineSuffix);
      if (!a) continue;  // filtered out of this run
      if (!b || b->nsPerOp <= 0) {
        std::printf("  %-5s %s: within %.1fx of its honest baseline (no honest baseline yet)\n",
                    "MISS", name.c_str(), kBlockBound);
        continue;
      }
      const double ratio = a->nsPerOp / b->nsPerOp;
      std::printf("  %-5s %s: within %.1fx of its honest baseline (%.2fx)\n",
                  ratio <= kBlockBound ? "ok" : "MISS", name.c_str(), kBlockBound, ratio);
    }
  }
  for (const RatioTarget& t : kRatioTargets) {
    const Row* a = Find(std::string(t.numerator) + kBlockSuffix);
    const Row* b = Find(std::string(t.denominator ? t.denominator : t.numerator) +
                        (t.denominator ? kBlockSuffix : kBaselineSuffix));
    if (!a || !b || b->nsPerOp <= 0) continue;  // filtered out of this run
    const double ratio = a->nsPerOp / b->nsPerOp;
    std::printf("  %-5s %s: %s (%.2fx)\n", ratio <= t.bound ? "ok" : "MISS", t.numerator, t.what,
                ratio);
  }
  for (const BoundTarget& t : kBoundTargets) {
    const Row* row = Find(std::string(t.name) + kBlockSuffix);
    if (!row) continue;
    std::printf("  %-5s %s: %s (%.0f ns)\n", row->nsPerOp <= t.boundNs ? "ok" : "MISS", t.name,
                t.what, row->nsPerOp);
  }
  PrintPlayerCostTarget();
  for (const LoopBound& bound : kLoopBounds) {
    const Row* frame = Find(std::string(bound.loop) + kBlockSuffix);
    const Row* calls = Find(std::string(bound.loop) + kBaselineSuffix);
    if (!frame || !calls) continue;
    const double overhead = frame->nsPerOp - calls->nsPerOp;
    std::printf(
        "  %-5s %s: 0 to %.0f ns per instance beyond the behavior calls with the engine's "
        "prefetch (%.2f ns)\n",
        overhead >= 0 && overhead <= bound.ns ? "ok" : "MISS", bound.loop, bound.ns, overhead);
  }
}

void TableReporter::Finalize() {
  // The runs came in the interleaved order; the table keeps the registered one.
  const std::vector<std::string>& order = RegisteredRows();
  auto place = [&order](const Row& row) {
    return std::find(order.begin(), order.end(), row.name) - order.begin();
  };
  std::stable_sort(rows_.begin(), rows_.end(),
                   [&place](const Row& a, const Row& b) { return place(a) < place(b); });
  PrintTable();
  PrintTargets();
  std::fflush(stdout);
}

namespace {

// Memory per instance, creation and destruction at scale, each against its
// target.
void PrintScale(const std::vector<ScaleRow>& rows) {
  std::printf("\n%-66s %12s %10s\n", "scale", "figure", "target");
  for (const ScaleRow& row : rows) {
    const bool bounded = row.bound < 1e8;
    std::printf("%-5s %-60s %10.2f %-2s",
                !bounded                 ? ""
                : row.value <= row.bound ? "ok"
                                         : "MISS",
                row.what.c_str(), row.value, row.unit);
    if (bounded) std::printf(" %8.2f", row.bound);
    std::printf("\n");
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // The repetitions of all rows run interleaved in a random order, unless the
  // command line says otherwise: a row and its baseline then meet the shared
  // machine's quiet and busy moments alike, where run one after the other a
  // busy minute would fall on every run of one of them.
  constexpr std::string_view kInterleaving = "--benchmark_enable_random_interleaving";
  static std::string interleaved = std::string(kInterleaving) + "=true";
  std::vector<char*> args(argv, argv + argc);
  const bool interleavingGiven = std::any_of(args.begin(), args.end(), [&](const char* arg) {
    return std::string_view(arg).starts_with(kInterleaving);
  });
  if (!interleavingGiven) args.insert(args.begin() + 1, interleaved.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  TableReporter reporter;
  try {
    // "--benchmark_filter=scale" prints the scale table alone.
    const std::string filter = benchmark::GetBenchmarkFilter();
    // The scale rows are measured first, on a heap the timed runs have not
    // scattered: an instance's share of the live set follows where the
    // allocator places it, so after them the same block measured up to 10 B
    // more per instance.
    const bool scale = filter.empty() || filter == "all" || filter == "." || filter == "scale";
    const std::vector<ScaleRow> rows = scale ? MeasureScale() : std::vector<ScaleRow>{};
    if (filter != "scale") benchmark::RunSpecifiedBenchmarks(&reporter);
    if (scale) PrintScale(rows);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "\n%s\n", e.what());
    return 1;
  }
  benchmark::Shutdown();
  return 0;
}
