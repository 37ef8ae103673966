# Whether a packager's compiler flags already say what _FORTIFY_SOURCE is, so that the project's
# own level is added only where they leave it alone.
include_guard(GLOBAL)

# ahora_flags_set_fortify(FLAGS VAR): VAR is ON where FLAGS (one string, as CXXFLAGS) define or
# undefine _FORTIFY_SOURCE, with a level or without: -D_FORTIFY_SOURCE=3, -D _FORTIFY_SOURCE,
# -U_FORTIFY_SOURCE, or the same handed to the preprocessor, alone or among others, by -Wp,
# (Arch's and Fedora's -Wp,-D_FORTIFY_SOURCE=3); OFF otherwise.
function(ahora_flags_set_fortify flags var)
  if(" ${flags} " MATCHES " (-Wp,([^ ]*,)?)?-[DU] *_FORTIFY_SOURCE[=, ]")
    set(${var} ON PARENT_SCOPE)
  else()
    set(${var} OFF PARENT_SCOPE)
  endif()
endfunction()
