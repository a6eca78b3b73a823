# Run by CTest after the discovered test lists are known (see CMakeLists.txt).
if(e2e_fast_tests)
  set_tests_properties(${e2e_fast_tests} PROPERTIES LABELS "e2e;wine" TIMEOUT 300)
endif()
if(e2e_slow_tests)
  # Alone: it changes a per-user setting that every process started meanwhile reads.
  set_tests_properties(${e2e_slow_tests} PROPERTIES LABELS "e2e;wine;slow" TIMEOUT 300 RUN_SERIAL TRUE)
endif()
