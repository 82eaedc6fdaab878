# The service's HTTP API: its middleware chain and routes (api.cpp) and its
# handlers, GET / (sealed host identity) and GET /version.
add_library(tallyvane_handlers STATIC
  ${CMAKE_CURRENT_LIST_DIR}/api.cpp ${CMAKE_CURRENT_LIST_DIR}/handlers.cpp)
target_include_directories(tallyvane_handlers PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tallyvane_handlers
  PUBLIC tallyvane_web tallyvane_encryption tallyvane_hostinfo tallyvane_common)
