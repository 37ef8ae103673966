# Release packages: a Debian package of the host program (cpack), and a zip for DOS and Windows
# users with AHORA.COM, ahora.exe and a text manual.  The version is the project's.

set(CPACK_PACKAGE_NAME ahora)
set(CPACK_PACKAGE_VENDOR "The ahora developers")
set(CPACK_PACKAGE_CONTACT "The ahora developers <ahora@invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
set(CPACK_PACKAGE_DESCRIPTION
    "ahora writes an empty line and one report line, such as Ahora es: L.1.1.2024, 09:05:07, with the weekday's initial worked out by its own day-number formula.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_FILE_NAME ahora_${PROJECT_VERSION}_amd64)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(CPack)

if(AHORA_DOS_TARGET AND AHORA_WINDOWS_TARGET)
  set(AHORA_ZIP ${CMAKE_CURRENT_BINARY_DIR}/ahora-${PROJECT_VERSION}-dos-windows.zip)
  set(zip_dir ${CMAKE_CURRENT_BINARY_DIR}/zip)
  add_custom_command(
    OUTPUT ${AHORA_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_dir}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${AHORA_COM} ${AHORA_EXE} ${zip_dir}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/man/ahora.txt.in
            -DOUT=${zip_dir}/AHORA.TXT -DVERSION=${PROJECT_VERSION}
            -P ${PROJECT_SOURCE_DIR}/cmake/dos-text.cmake
    COMMAND ${CMAKE_COMMAND} -E chdir ${zip_dir}
            ${CMAKE_COMMAND} -E tar cf ${AHORA_ZIP} --format=zip AHORA.COM ahora.exe AHORA.TXT
    DEPENDS ${AHORA_COM} ${AHORA_EXE} ahora_windows ${PROJECT_SOURCE_DIR}/man/ahora.txt.in
            ${PROJECT_SOURCE_DIR}/cmake/dos-text.cmake
    COMMENT "Packing AHORA.COM, ahora.exe and the manual into a zip"
    VERBATIM)
  add_custom_target(ahora_zip ALL DEPENDS ${AHORA_ZIP})
endif()
