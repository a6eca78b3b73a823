# GoogleTest from Debian's sources, built with whatever toolchain this tree uses,
# so the same test sources run natively and under Wine.
set(TOLV_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(${TOLV_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# tolv_discover_tests(<target> [TEST_FILTER <filter>] [LABELS ...] [TIMEOUT <s>]
#                     [FIXTURES_REQUIRED ...] [ENVIRONMENT ...] [RESOURCE_LOCK ...] [RUN_SERIAL])
# The one way a GoogleTest binary's tests reach CTest: each TEST becomes its
# own CTest test (listed when CTest runs, so the binary must be built), and
# the properties go on after discovery. gtest_discover_tests flattens its own
# PROPERTIES into name/value pairs, so a second label or fixture would eat the
# next property; a file CTest reads after the discovered list sets them whole.
function(tolv_discover_tests target)
  cmake_parse_arguments(T "RUN_SERIAL" "TEST_FILTER;TIMEOUT"
                        "LABELS;FIXTURES_REQUIRED;ENVIRONMENT;RESOURCE_LOCK" ${ARGN})
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tolv_discover_tests(${target}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT T_LABELS OR NOT T_TIMEOUT)
    message(FATAL_ERROR "tolv_discover_tests(${target}): every discovered test needs LABELS and a TIMEOUT")
  endif()
  # One list per call: a binary may be discovered more than once, by filter.
  get_property(calls DIRECTORY PROPERTY tolv_discovery_calls)
  if(NOT calls)
    set(calls 0)
  endif()
  math(EXPR calls "${calls} + 1")
  set_property(DIRECTORY PROPERTY tolv_discovery_calls ${calls})
  set(list_name ${target}_tests_${calls})

  set(filter)
  if(DEFINED T_TEST_FILTER)
    set(filter TEST_FILTER ${T_TEST_FILTER})
  endif()
  gtest_discover_tests(${target} ${filter}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    TEST_LIST ${list_name})

  set(properties "LABELS \"${T_LABELS}\" TIMEOUT ${T_TIMEOUT}")
  foreach(property FIXTURES_REQUIRED ENVIRONMENT RESOURCE_LOCK)
    if(T_${property})
      string(APPEND properties " ${property} \"${T_${property}}\"")
    endif()
  endforeach()
  if(T_RUN_SERIAL)
    string(APPEND properties " RUN_SERIAL TRUE")
  endif()
  set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${list_name}_properties.cmake)
  file(WRITE ${properties_file}
    "if(${list_name})\n  set_tests_properties(\${${list_name}} PROPERTIES ${properties})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
endfunction()

# The label of the target a test binary runs on: under Wine or natively.
if(WIN32)
  set(TOLV_TARGET_LABEL wine)
else()
  set(TOLV_TARGET_LABEL native)
endif()

# tolv_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest binary of plain tests, labelled with the target it runs on.
function(tolv_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tolv_test_support gmock gtest_main tolv_warnings)
  tolv_discover_tests(${name} LABELS ${T_LABELS} ${TOLV_TARGET_LABEL} TIMEOUT 300)
endfunction()

# tolv_add_e2e_gtest(<name> SOURCES ... DEFINITIONS ... DEPENDS ... LABELS ... TIMEOUT <seconds> [ENVIRONMENT ...])
# A GoogleTest binary that drives the built programs through the console
# peer, with the sample agent registered first: DEFINITIONS tell it where the
# programs are, DEPENDS are the targets it runs.
function(tolv_add_e2e_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;DEFINITIONS;DEPENDS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE tolv_console tolv_test_support gtest_main tolv_warnings)
  target_compile_definitions(${name} PRIVATE ${T_DEFINITIONS})
  add_dependencies(${name} ${T_DEPENDS})
  set(environment)
  if(T_ENVIRONMENT)
    set(environment ENVIRONMENT ${T_ENVIRONMENT})
  endif()
  tolv_discover_tests(${name} LABELS ${T_LABELS} TIMEOUT ${T_TIMEOUT}
                      FIXTURES_REQUIRED tolv_agent_registered ${environment})
endfunction()
