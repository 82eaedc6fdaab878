# Applied to every target of the project (not to third-party sources such as GoogleTest).
add_library(tallyvane_warnings INTERFACE)
target_compile_options(tallyvane_warnings INTERFACE -Wall -Wextra
  $<$<BOOL:${TALLYVANE_WERROR}>:-Werror>)
