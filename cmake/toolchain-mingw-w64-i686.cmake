# Cross-build for 32-bit Windows (x86), beside the x64 one: a console or an
# agent DLL of this bitness needs a process of this bitness.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOLV_MINGW_TRIPLE i686-w64-mingw32)
# Every program may use the whole 4 GB a 64-bit Windows gives a 32-bit process.
set(TOLV_MINGW_EXE_LINK_FLAGS "-Wl,--large-address-aware")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64-common.cmake)
