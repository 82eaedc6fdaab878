# The command runner, the queries and the start-up step: the part of the host
# identity that starts programs. Included by hostinfo/CMakeLists.txt.
add_library(tallyvane_hostinfo STATIC
  ${CMAKE_CURRENT_LIST_DIR}/hostinfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/identity.cpp)
if(WIN32)
  target_sources(tallyvane_hostinfo PRIVATE ${CMAKE_CURRENT_LIST_DIR}/runner_windows.cpp)
else()
  target_sources(tallyvane_hostinfo PRIVATE ${CMAKE_CURRENT_LIST_DIR}/runner_posix.cpp)
endif()
target_link_libraries(tallyvane_hostinfo PUBLIC tallyvane_hostinfo_parsers tallyvane_json tallyvane_common
  PRIVATE Threads::Threads)
