# How the programs themselves (not the test suites) are linked.
#
# TALLYVANE_STATIC_PROGRAMS links the Linux programs statically: such a
# program starts without the dynamic loader and without binding the C++
# runtime's symbols, which here halves what starting it costs (see
# bench/startup-cost.sh). The sanitizer presets cannot link statically and
# leave it off. The Windows build is static throughout (the toolchain file).
option(TALLYVANE_STATIC_PROGRAMS "Link the Linux programs statically" OFF)

# tallyvane_link_program(<target> [SYSTEM_CRYPTO]): links an executable as
# one of the programs. SYSTEM_CRYPTO: it uses the system's libcrypto, which
# stays a shared library so that the system's OpenSSL configuration and
# security updates apply to it; only the C++ runtime is linked in.
function(tallyvane_link_program target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "SYSTEM_CRYPTO" "" "")
  if(NOT TALLYVANE_STATIC_PROGRAMS OR WIN32)
    return()
  endif()
  if(ARG_SYSTEM_CRYPTO)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  else()
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
