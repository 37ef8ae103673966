# Writes the text IN (UTF-8) to OUT as DOS and Windows consoles read text: the version filled in,
# CR LF line ends, and each letter beyond ASCII in the one byte that code pages 437 and 850 both
# give it.  A letter on which the two differ (Á, Í, Ó, Ú, and most others) is refused: one of the
# code pages would show it wrong.
file(READ "${IN}" text)
string(REPLACE "@PROJECT_VERSION@" "${VERSION}" text "${text}")
# letter=byte, the byte in decimal: á é í ó ú ñ Ñ ü Ü É ¿ ¡.
set(letters á=160 é=130 í=161 ó=162 ú=163 ñ=164 Ñ=165 ü=129 Ü=154 É=144 ¿=168 ¡=173)

# Whatever is beyond ASCII once those letters are taken out has no such byte: its line is named.
string(REPLACE ";" "," lines "${text}")
string(REPLACE "\n" ";" lines "${lines}")
set(line_number 0)
foreach(line IN LISTS lines)
  math(EXPR line_number "${line_number} + 1")
  set(rest "${line}")
  foreach(pair IN LISTS letters)
    string(REGEX REPLACE "=.*" "" letter "${pair}")
    string(REPLACE "${letter}" "" rest "${rest}")
  endforeach()
  if(rest MATCHES "[^\t -~]")
    message(FATAL_ERROR "${IN}:${line_number}: a character that code pages 437 and 850 do not "
                        "both have: ${line}")
  endif()
endforeach()

foreach(pair IN LISTS letters)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 letter)
  list(GET pair 1 code)
  string(ASCII ${code} byte)
  string(REPLACE "${letter}" "${byte}" text "${text}")
endforeach()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
