// Wall time of a program against a floor, in alternating pairs: each round times RUNS starts of
// the floor and RUNS starts of the program, by vfork and execve on the CPU that the driver runs
// on, and takes their ratio.  Prints the median ratio of ROUNDS rounds and their spread.
//
// usage: wall RUNS ROUNDS FLOOR PROGRAM [ARG...]     (output: "median low high")
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Seconds for `runs` starts of argv, each to its exit; any start that fails ends the driver.
double time_runs(long runs, char** argv) {
  const double start = now();
  for (long i = 0; i < runs; ++i) {
    const pid_t child = vfork();
    if (child == 0) {
      execve(argv[0], argv, environ);
      _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "wall: %s did not run and exit 0\n", argv[0]);
      std::exit(1);
    }
  }
  return now() - start;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fputs("usage: wall RUNS ROUNDS FLOOR PROGRAM [ARG...]\n", stderr);
    return 2;
  }
  const long runs = std::strtol(argv[1], nullptr, 10);
  const long rounds = std::strtol(argv[2], nullptr, 10);
  // One CPU for the driver and every child: no migration, no second core to hide a cost on.
  cpu_set_t one{};
  CPU_ZERO(&one);
  const int cpu = sched_getcpu();
  CPU_SET(static_cast<unsigned>(cpu < 0 ? 0 : cpu), &one);
  sched_setaffinity(0, sizeof one, &one);
  // The children write to /dev/null, as a redirected run does; the driver keeps its own output.
  const int output = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  dup2(null, STDOUT_FILENO);
  char* floor[] = {argv[3], nullptr};
  std::vector<double> ratios;
  time_runs(runs / 10 + 1, floor);  // warm the caches
  time_runs(runs / 10 + 1, argv + 4);
  for (long round = 0; round < rounds; ++round) {
    // ABBA order, so that a drift of the machine's speed falls on both alike.
    double base = time_runs(runs / 2, floor);
    double program = time_runs(runs, argv + 4);
    base += time_runs(runs - runs / 2, floor);
    ratios.push_back(program / base);
  }
  std::sort(ratios.begin(), ratios.end());
  dup2(output, STDOUT_FILENO);
  std::printf("%.3f %.3f %.3f\n", ratios[ratios.size() / 2], ratios.front(), ratios.back());
  return 0;
}
