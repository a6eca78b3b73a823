# What both Windows toolchains share. The including file sets TOLV_MINGW_TRIPLE
# and CMAKE_SYSTEM_PROCESSOR first. Debian's MinGW-w64 with the posix threading
# model; everything is linked statically so the shipped .exe and .dll import
# only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER   ${TOLV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${TOLV_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOLV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static ${TOLV_MINGW_EXE_LINK_FLAGS}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Tests run under Wine through our wrapper (private prefix, detached wineserver).
# One WoW64 prefix runs both bitnesses.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
