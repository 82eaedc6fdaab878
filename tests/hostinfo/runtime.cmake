# Tests of the command runner, the queries and the start-up step, with a
# fake powershell. Included by tests/hostinfo/CMakeLists.txt.

# The fake, built as "powershell" into a directory of its own so that PATH
# can point at it and nothing else.
if(WIN32)
  set(_fake_platform fake_powershell_windows.cpp)
  set(_child_platform child_process_windows.cpp)
  set(_runner_test_platform runner_test_windows.cpp)
else()
  set(_fake_platform fake_powershell_posix.cpp)
  set(_child_platform child_process_posix.cpp)
  set(_runner_test_platform runner_test_posix.cpp)
endif()
add_executable(fake_powershell fake_powershell.cpp ${_fake_platform})
set_target_properties(fake_powershell PROPERTIES
  OUTPUT_NAME powershell
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fake_powershell_bin)
target_include_directories(fake_powershell PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(fake_powershell PRIVATE tallyvane_warnings)
# Linked as the programs are, so that the start-up benchmark compares like
# with like.
tallyvane_link_program(fake_powershell)

# Environment, scratch directories and child processes for tests that start
# programs; also used by the collection tests.
add_library(tallyvane_test_child STATIC child_process.cpp ${_child_platform})
target_include_directories(tallyvane_test_child PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tallyvane_test_child PRIVATE tallyvane_warnings)

set(TALLYVANE_FAKE_POWERSHELL_DIR ${CMAKE_CURRENT_BINARY_DIR}/fake_powershell_bin
  CACHE INTERNAL "Directory of the fake powershell")
set(TALLYVANE_HOSTINFO_FIXTURE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fixtures
  CACHE INTERNAL "Query outputs the fake powershell answers with")

tallyvane_add_test(hostinfo_runtime_tests
  SOURCES identity_test.cpp interfaces_test.cpp runner_test.cpp ${_runner_test_platform}
  LIBS tallyvane_hostinfo tallyvane_test_child)
add_dependencies(hostinfo_runtime_tests fake_powershell)
target_compile_definitions(hostinfo_runtime_tests PRIVATE
  FAKE_POWERSHELL_DIR="${TALLYVANE_FAKE_POWERSHELL_DIR}"
  FIXTURE_DIR="${TALLYVANE_HOSTINFO_FIXTURE_DIR}")
