# Threads, Boost headers, the platform's crypto library and GoogleTest.
find_package(Threads REQUIRED)

# Boost is used header-only. For the cross build only the boost/ tree may be
# visible: adding /usr/include itself would mix glibc headers into mingw's.
set(TALLYVANE_BOOST_ROOT /usr/include CACHE PATH "Directory that holds boost/")
set(_boost_link ${CMAKE_BINARY_DIR}/third_party/boost-include)
file(MAKE_DIRECTORY ${_boost_link})
file(CREATE_LINK ${TALLYVANE_BOOST_ROOT}/boost ${_boost_link}/boost SYMBOLIC)
add_library(tallyvane_boost INTERFACE)
target_include_directories(tallyvane_boost SYSTEM INTERFACE ${_boost_link})
target_compile_definitions(tallyvane_boost INTERFACE BOOST_ASIO_NO_DEPRECATED)
if(WIN32)
  target_compile_definitions(tallyvane_boost INTERFACE _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)
  target_link_libraries(tallyvane_boost INTERFACE ws2_32 mswsock)
endif()

if(NOT WIN32)
  find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
endif()

if(TALLYVANE_BUILD_TESTS)
  # GoogleTest from Debian's sources, so both builds use the same version.
  set(TALLYVANE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${TALLYVANE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/third_party/googletest EXCLUDE_FROM_ALL)
  if(NOT WIN32)
    find_package(benchmark QUIET)
  endif()
endif()
