# 64-bit Windows (cmake/mingw.cmake): the Windows code's tests on machines whose kernel cannot run
# 32-bit programs, and so not Wine's 32-bit loader; its programs run under wine64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
