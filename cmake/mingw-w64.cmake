# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix).
# cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The programs it builds run under wine64 (see cmake/windows.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALVANE_MINGW_TRIPLET x86_64-w64-mingw32)
# The posix flavour: std::thread and friends need it.
set(CMAKE_C_COMPILER ${TALVANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALVANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TALVANE_MINGW_TRIPLET}-windres)

# A Qt for MinGW (scripts/windows-test.sh passes its prefix): every package search is re-rooted,
# so the prefix is a root of its own. Its tools (moc, rcc, uic) come from Debian's Qt.
set(TALVANE_QT_WINDOWS_PREFIX "" CACHE PATH "A Qt 6 prefix built for MinGW-w64")
set(CMAKE_FIND_ROOT_PATH /usr/${TALVANE_MINGW_TRIPLET} ${TALVANE_QT_WINDOWS_PREFIX})
if(TALVANE_QT_WINDOWS_PREFIX)
    set(QT_HOST_PATH /usr CACHE PATH "")
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
