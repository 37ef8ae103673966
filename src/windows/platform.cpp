// The Windows layer: the local time from GetLocalTime, and WriteFile on the standard handles.
#include <windows.h>

#include "../clock.hpp"
#include "../platform.hpp"

namespace {

// The system's text for `error`, in a buffer that the system allocates and that lasts for the run:
// in English, as the rest of the line is, else (a Windows without English messages) in the
// system's own language; empty when it has none.
const char* system_message(DWORD error) {
  char* text = nullptr;
  DWORD length = 0;
  // Language 0 is the system's own order: neutral, the thread's, the user's, the system's.
  const DWORD languages[] = {MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), 0};
  for (const DWORD language : languages) {
    length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, language, reinterpret_cast<char*>(&text), 0, nullptr);
    if (length != 0 && text != nullptr) {
      break;
    }
  }
  if (length == 0 || text == nullptr) {
    return "";
  }
  // The system's text ends its line itself; the diagnostic ends it once.
  DWORD end = length;
  while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == ' ')) {
    --end;
  }
  text[end] = '\0';
  return text;
}

const char* write_all(DWORD which, const char* bytes, std::size_t size) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr) {
    return system_message(ERROR_INVALID_HANDLE);
  }
  // Raw bytes, past any text-mode translation: the report carries its own CR LF.
  DWORD written = 0;
  if (handle == INVALID_HANDLE_VALUE ||
      WriteFile(handle, bytes, static_cast<DWORD>(size), &written, nullptr) == FALSE) {
    return system_message(GetLastError());
  }
  return written != size ? system_message(ERROR_DISK_FULL) : nullptr;
}

}  // namespace

const char* request_date(ClockDate& date) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  date = {now.wYear, now.wMonth, now.wDay};
  return nullptr;
}

const char* request_time(ClockTime& time) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  time = {now.wHour, now.wMinute, now.wSecond};
  return nullptr;
}

const char* write_output(const char* bytes, std::size_t size) {
  return write_all(STD_OUTPUT_HANDLE, bytes, size);
}

const LineEnd TEXT_LINE_END = LineEnd::crlf;

void write_diagnostic(const char* bytes, std::size_t size) {
  (void)write_all(STD_ERROR_HANDLE, bytes, size);
}
