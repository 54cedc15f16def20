# Windows builds with Debian's MinGW-w64 (POSIX threading model, which gives the standard
# library's threads and mutexes), for the processor the including toolchain file names in
# CMAKE_SYSTEM_PROCESSOR (i686 or x86_64). Programs and the plugin link the GCC runtime statically,
# so the DLL and the executables need nothing beside them. libyaml is compiled for the target from
# Debian's source package (MOX_LIBYAML_SOURCE_DIR, unpacked by scripts/setup.sh); the header-only
# libraries (RapidJSON, CLI11) are taken from the build machine's include tree.
set(CMAKE_SYSTEM_NAME Windows)
set(_mox_triplet ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${_mox_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mox_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_mox_triplet}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_mox_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(MOX_LIBYAML_SOURCE_DIR "/usr/local/src/mox-windows/libyaml" CACHE PATH "libyaml sources for the target")
