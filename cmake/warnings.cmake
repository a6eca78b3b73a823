# Warning set for our own targets (third-party code keeps its own flags).
add_library(tolv_warnings INTERFACE)
target_compile_options(tolv_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wshadow
  $<$<BOOL:${TOLV_WERROR}>:-Werror>)
