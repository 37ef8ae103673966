// The Windows layer: the local time from GetLocalTime, and WriteFile on the standard handles.
#include <windows.h>

#include "../platform.hpp"

namespace {

DWORD last_error = 0;

bool write_all(DWORD which, const char* bytes, std::size_t size) {
  const HANDLE handle = GetStdHandle(which);
  // Raw bytes, past any text-mode translation: the report carries its own CR LF.
  DWORD written = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr ||
      WriteFile(handle, bytes, static_cast<DWORD>(size), &written, nullptr) == FALSE) {
    last_error = handle == nullptr ? ERROR_INVALID_HANDLE : GetLastError();
    return false;
  }
  if (written != size) {
    last_error = ERROR_DISK_FULL;
    return false;
  }
  return true;
}

// The system's text for `error`, in a buffer that FormatMessageA allocates for it and that lives
// as long as the process; nullptr when the system has none.
const char* system_reason(DWORD error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0,
      nullptr);
  if (length == 0 || text == nullptr) {
    return nullptr;
  }
  // The system's text ends its line itself; the diagnostic ends it once.
  DWORD end = length;
  while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == ' ')) {
    --end;
  }
  text[end] = '\0';
  return text;
}

}  // namespace

bool request_date(ClockDate& date) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  date = {now.wYear, now.wMonth, now.wDay};
  return true;
}

bool request_time(ClockTime& time) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  time = {now.wHour, now.wMinute, now.wSecond};
  return true;
}

bool write_output(const char* bytes, std::size_t size) {
  return write_all(STD_OUTPUT_HANDLE, bytes, size);
}

const LineEnd TEXT_LINE_END = LineEnd::crlf;

void write_diagnostic(const char* bytes, std::size_t size) {
  (void)write_all(STD_ERROR_HANDLE, bytes, size);
}

const char* failure_reason() { return system_reason(last_error); }
