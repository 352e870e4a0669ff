// Times a run with the default options over a file system that answers every call after a
// fixed latency (testing::SlowFileSystem, as a network share's server does), with read-ahead
// off and with 1, 2, 4 and 8 threads, in alternating rounds with a fresh output folder per run
// (its removal is not timed). Prints one line per thread count: the median and the ratio to
// read-ahead off.
//
//   velmora-slow-fs-bench SOURCE OUTPUT [LATENCY_US [ROUNDS]]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/cli.h"
#include "median.h"
#include "app/main_window_run.h"
#include "logging/log_file.h"
#include "testing/slow_file_system.h"
#include "ui/headless_window.h"

namespace {

using namespace velmora;
using bench::Median;

// One run; returns its wall time in seconds and fills `report`.
double TimedRun(Platform platform, const std::string& source, const std::string& output,
                int threads, RunReport* report) {
  HeadlessWindow headless;
  headless.keep_records = false;
  MainWindow window(headless, platform.system);
  NoControlStore design;
  window.Open(design);
  ApplyCliOptions(
      ParseCliOptions({"--source", source, "--output", output, "--log-level", "none"}).options,
      window);
  Log log(platform);
  const auto start = std::chrono::steady_clock::now();
  *report = GenerateMirror(window, platform, log, RunTuning{.read_ahead_threads = threads});
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SOURCE OUTPUT [LATENCY_US [ROUNDS]]\n", argv[0]);
    return 2;
  }
  const std::string source = argv[1];
  const std::string output = argv[2];
  const long latency = argc > 3 ? std::atol(argv[3]) : 1000;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
  testing::SlowFileSystem slow(RealFileSystem(), std::chrono::microseconds(latency));
  const Platform platform{slow, RealSystem()};

  const std::vector<int> kThreads = {0, 1, 2, 4, 8};
  std::map<int, std::vector<double>> times;
  std::map<int, long long> waits;
  RunReport report;
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < kThreads.size(); ++k) {
      // Alternate the order from round to round, so that no count always runs first.
      const int threads = kThreads[round % 2 == 0 ? k : kThreads.size() - 1 - k];
      std::filesystem::remove_all(output);
      const long long before = slow.waits();
      times[threads].push_back(TimedRun(platform, source, output, threads, &report));
      waits[threads] = slow.waits() - before;
      if (report.outcome != RunOutcome::kCompleted || report.error_count != 0) {
        std::fprintf(stderr, "the run with %d threads did not complete cleanly\n", threads);
        return 1;
      }
    }
  }
  std::printf("%ld us per call, %d rounds, %d files in %d playlists\n", latency, rounds,
              report.files_listed, report.playlists_created);
  std::printf("| read-ahead threads | median s | / off | waits per run |\n|---:|---:|---:|---:|\n");
  const double off = Median(times[0]);
  for (const int threads : kThreads) {
    const double median = Median(times[threads]);
    std::printf("| %d | %.3f | %.2f | %lld |\n", threads, median, median / off, waits[threads]);
  }
  return 0;
}
