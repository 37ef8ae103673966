# Fails when the image IMAGE is larger than LIMIT bytes.
file(SIZE "${IMAGE}" size)
if(size GREATER LIMIT)
  file(REMOVE "${IMAGE}")
  message(FATAL_ERROR "AHORA.COM takes ${size} bytes, more than its limit of ${LIMIT}")
endif()
message(STATUS "AHORA.COM: ${size} of at most ${LIMIT} bytes")
