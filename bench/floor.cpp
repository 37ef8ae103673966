// The least a run can do: read the local time once, through the C library, and write a constant
// line of the report's length.  Built against glibc and, linked as static/ahora is, against musl.
#include <time.h>
#include <unistd.h>

int main() {
  static const char line[] = "\r\nAhora es: L.1.1.2024, 09:05:07\r\n";
  const time_t now = time(nullptr);
  struct tm fields {};
  if (localtime_r(&now, &fields) == nullptr) {
    return 1;
  }
  return write(STDOUT_FILENO, line, sizeof line - 1) == static_cast<ssize_t>(sizeof line - 1) ? 0
                                                                                              : 1;
}
