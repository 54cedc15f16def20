# How the programs of a Windows build run: under Wine's loader for the target (the 32-bit one for
# win32, wine64 for win64), with a Wine prefix of the build folder's own, made on first use by
# cmake/wine_run.sh, through the build folder's wine-run. A kernel without 32-bit support cannot start Wine's 32-bit loader; the build
# then makes the programs without registering their tests (scripts/test.sh runs win64's instead).
#
# CMAKE_CROSSCOMPILING_EMULATOR is set before any target exists, so every executable target
# carries it: CTest and the discovery of GoogleTest cases run the programs through it.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(_mox_wine_loader /usr/lib/wine/wine)
else()
  set(_mox_wine_loader /usr/lib/wine/wine64)
endif()
set(MOX_WINE_LOADER "${_mox_wine_loader}" CACHE FILEPATH "Wine's loader for this build's programs")
set(MOX_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")

set(MOX_WINDOWS_TESTS_RUN OFF)
if(NOT EXISTS "${MOX_WINE_LOADER}")
  message(STATUS "mox: Windows test programs cannot run here: ${MOX_WINE_LOADER} is missing "
                 "(scripts/setup.sh installs Wine); they are built only")
else()
  # A loader the kernel refuses to start ("Exec format error") fails before it prints anything.
  execute_process(COMMAND "${MOX_WINE_LOADER}" --version RESULT_VARIABLE _mox_wine_result
                  OUTPUT_VARIABLE _mox_wine_version ERROR_VARIABLE _mox_wine_error
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
  if(_mox_wine_result STREQUAL "0")
    set(MOX_WINDOWS_TESTS_RUN ON)
    # One program, so that the emulator passes through every command line as a single word.
    set(_mox_wine_run "${CMAKE_BINARY_DIR}/wine-run")
    file(WRITE "${_mox_wine_run}"
         "#!/bin/sh\nexec /bin/sh '${PROJECT_SOURCE_DIR}/cmake/wine_run.sh' '${MOX_WINE_LOADER}' "
         "'${MOX_WINE_PREFIX}' \"$@\"\n")
    file(CHMOD "${_mox_wine_run}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                              GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${_mox_wine_run}")
    message(STATUS "mox: Windows test programs run under ${MOX_WINE_LOADER} (${_mox_wine_version}), "
                   "prefix ${MOX_WINE_PREFIX}")
  else()
    message(STATUS "mox: Windows test programs cannot run here: ${MOX_WINE_LOADER} does not start "
                   "(${_mox_wine_result} ${_mox_wine_error}); they are built only")
  endif()
endif()
