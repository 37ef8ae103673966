// Wall time of a program against a base program, each run timed on its own: vfork, execve and
// wait4 on one CPU, in groups of four (base, program, program, base), so that a drift of the
// machine's speed falls on both alike.  A round of RUNS runs takes the median program run over
// the median base run; the result is the median of ROUNDS rounds, with the lowest and highest
// round as its spread, and the program's minor page faults per run (ru_minflt, their mean).
// The base against itself is the control: its ratio shows how far the machine's noise reaches.
//
// usage: wall RUNS ROUNDS BASE PROGRAM [ARG...]
// output: "median low high page-faults base-page-faults nice" (nice: the priority that it ran at)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Run {
  double seconds;
  long page_faults;
};

// One start of argv to its exit; a start that fails, or a run that does not exit 0, ends the
// driver: its time would measure something else.
Run run(char** argv) {
  const double start = now();
  const pid_t child = vfork();
  if (child == 0) {
    execve(argv[0], argv, environ);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "wall: %s did not run and exit 0\n", argv[0]);
    std::exit(1);
  }
  return {now() - start, usage.ru_minflt};
}

double median(std::vector<double>& values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fputs("usage: wall RUNS ROUNDS BASE PROGRAM [ARG...]\n", stderr);
    return 2;
  }
  const long groups = std::max(1L, std::strtol(argv[1], nullptr, 10) / 4);
  const long rounds = std::max(1L, std::strtol(argv[2], nullptr, 10));
  // One CPU for the driver and every child: no migration, no second core to hide a cost on.
  // The highest priority where the driver may take it, else the one that it has.
  cpu_set_t one{};
  CPU_ZERO(&one);
  const int cpu = sched_getcpu();
  CPU_SET(static_cast<unsigned>(cpu < 0 ? 0 : cpu), &one);
  sched_setaffinity(0, sizeof one, &one);
  (void)setpriority(PRIO_PROCESS, 0, -20);
  // The children write to /dev/null, as a redirected run does; the driver keeps its own output.
  const int output = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  dup2(null, STDOUT_FILENO);
  char* base[] = {argv[3], nullptr};
  char** program = argv + 4;
  for (long i = 0; i < groups; ++i) {  // warm the caches
    run(base);
    run(program);
  }
  std::vector<double> ratios;
  std::vector<double> base_times;
  std::vector<double> program_times;
  long base_faults = 0;
  long program_faults = 0;
  for (long round = 0; round < rounds; ++round) {
    base_times.clear();
    program_times.clear();
    for (long group = 0; group < groups; ++group) {
      for (char** argv_of : {base, program, program, base}) {
        const Run r = run(argv_of);
        (argv_of == base ? base_times : program_times).push_back(r.seconds);
        (argv_of == base ? base_faults : program_faults) += r.page_faults;
      }
    }
    ratios.push_back(median(program_times) / median(base_times));
  }
  const double runs = static_cast<double>(rounds * groups * 2);
  const double ratio = median(ratios);
  dup2(output, STDOUT_FILENO);
  std::printf("%.3f %.3f %.3f %.1f %.1f %d\n", ratio, ratios.front(), ratios.back(),
              static_cast<double>(program_faults) / runs, static_cast<double>(base_faults) / runs,
              getpriority(PRIO_PROCESS, 0));
  return 0;
}
