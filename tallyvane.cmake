# The lifecycle object and the tallyvane executable. Included by the
# top-level CMakeLists.txt after handlers.cmake.
add_library(tallyvane_program STATIC ${CMAKE_CURRENT_LIST_DIR}/program.cpp)
target_include_directories(tallyvane_program PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tallyvane_program
  PUBLIC tallyvane_service tallyvane_web tallyvane_logs tallyvane_common
  PRIVATE tallyvane_handlers tallyvane_encryption)

add_executable(tallyvane ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(tallyvane PRIVATE tallyvane_program tallyvane_hostinfo tallyvane_logs)
tallyvane_link_program(tallyvane SYSTEM_CRYPTO)
# Beside collection and the Linux powershell stand-in.
set_target_properties(tallyvane PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
