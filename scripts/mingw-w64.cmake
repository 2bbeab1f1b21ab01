# A toolchain for 64-bit Windows programs built here with Debian's mingw-w64 (the compilers
# with the posix thread model, so that std::thread works) and run under Wine.
#   cmake -DCMAKE_TOOLCHAIN_FILE=scripts/mingw-w64.cmake -DWINDOWS_DEPS=PREFIX ...
# WINDOWS_DEPS is the prefix scripts/build-windows-deps installed the libraries into.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${HOST}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${HOST} ${WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Statically linked: the programs need no DLL but the system's; no time stamp in the header,
# so that a build of the same sources gives the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# The cross-built libraries' wx-config, not the system's (CMakeLists.txt points pkg-config at
# their .pc files).
set(wxWidgets_CONFIG_EXECUTABLE ${WINDOWS_DEPS}/bin/wx-config)
