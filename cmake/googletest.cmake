# GoogleTest from Debian's sources, built with whatever toolchain this tree uses,
# so the same test sources run natively and under Wine.
set(TOLV_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(${TOLV_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# Labels go on after discovery: gtest_discover_tests flattens its PROPERTIES
# into name/value pairs, so a second label would eat the next property. The
# discovered tests of <name> are in the variable <name>_TESTS (its TEST_LIST).
function(tolv_label_discovered_tests name labels)
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${labels_file}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()

# tolv_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest binary; every TEST becomes its own CTest test.
function(tolv_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tolv_test_support gmock gtest_main tolv_warnings)
  set(labels ${T_LABELS})
  if(WIN32)
    list(APPEND labels wine)
  else()
    list(APPEND labels native)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    TEST_LIST ${name}_TESTS
    PROPERTIES TIMEOUT 300)
  tolv_label_discovered_tests(${name} "${labels}")
endfunction()

# tolv_add_e2e_gtest(<name> SOURCES ... DEFINITIONS ... DEPENDS ... LABELS ... TIMEOUT <seconds>)
# A GoogleTest binary that drives the built programs through the console
# peer, with the sample agent registered first: DEFINITIONS tell it where the
# programs are, DEPENDS are the targets it runs.
function(tolv_add_e2e_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;DEFINITIONS;DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE tolv_console tolv_test_support gtest_main tolv_warnings)
  target_compile_definitions(${name} PRIVATE ${T_DEFINITIONS})
  add_dependencies(${name} ${T_DEPENDS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    TEST_LIST ${name}_TESTS
    PROPERTIES TIMEOUT ${T_TIMEOUT} FIXTURES_REQUIRED tolv_agent_registered)
  tolv_label_discovered_tests(${name} "${T_LABELS}")
endfunction()
