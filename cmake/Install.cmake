# Install layout, used by `cmake --install`, scripts/run and
# scripts/package-windows. Included at the end of the top-level CMakeLists,
# once every program target exists.
#
# Linux:   bin/tallyvane, bin/collection, bin/envelope-open
#          libexec/tallyvane/powershell   (the stand-in; only the programs'
#                                          PATH names this directory)
#          share/doc/tallyvane/tallyvane.conf.example
#          lib/systemd/system/tallyvane.service (naming the paths above)
# Windows: tallyvane.exe, collection.exe, envelope-open.exe,
#          tallyvane.conf.example and README.md side by side, the layout of
#          the zip: as a service tallyvane works in its own folder.
include(GNUInstallDirs)

# A missing program is a configure error: a renamed folder must not leave a
# package without its program.
set(_tallyvane_programs tallyvane collection envelope-open)
foreach(program IN LISTS _tallyvane_programs)
  if(NOT TARGET ${program})
    message(FATAL_ERROR "Install layout: there is no target ${program}")
  endif()
endforeach()

if(WIN32)
  install(TARGETS ${_tallyvane_programs} RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/tallyvane.conf.example ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION .)
else()
  install(TARGETS ${_tallyvane_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS powershell RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tallyvane)
  install(FILES ${PROJECT_SOURCE_DIR}/tallyvane.conf.example DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The unit names the installed programs, so it is written at install
  # time, when the prefix is final (`cmake --install --prefix` changes it).
  install(CODE "
    set(TALLYVANE_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(TALLYVANE_LIBEXECDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/tallyvane\")
    set(_unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/tallyvane.service\")
    message(STATUS \"Installing: \${_unit}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/packaging/tallyvane.service.in\" \"\${_unit}\" @ONLY)
  ")
endif()
