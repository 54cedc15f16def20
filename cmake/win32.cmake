# 32-bit Windows, the product's own target (cmake/mingw.cmake). Its programs run under Wine's
# 32-bit loader where the kernel runs 32-bit programs (cmake/WineEmulator.cmake).
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
