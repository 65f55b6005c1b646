# Toolchain for the 64-bit Windows build with MinGW-w64 (Debian's g++-mingw-w64-x86-64).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_PREFIX_PATH=<prefix> ...
# Every prefix in CMAKE_PREFIX_PATH becomes a find root, so the static GLEW, zlib and libpng that
# scripts/build-windows.sh cross-builds are found, while the Linux host's headers and libraries
# never are.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VRK_MINGW_TRIPLE x86_64-w64-mingw32)
set(VRK_MINGW_SYSROOT /usr/${VRK_MINGW_TRIPLE})

# The posix thread model: GCC 12's win32 model has no std::thread, std::mutex or condition_variable.
# winpthreads is linked statically along with libstdc++, so no extra DLL follows.
set(CMAKE_C_COMPILER ${VRK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VRK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VRK_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VRK_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VRK_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${VRK_MINGW_TRIPLE}-objdump CACHE FILEPATH "")

# Every binary carries its own C and C++ runtime: a Windows machine has no MinGW DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_FIND_ROOT_PATH ${VRK_MINGW_SYSROOT})
foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
    list(APPEND CMAKE_FIND_ROOT_PATH ${prefix})
endforeach()

# Programs (code generators, glslangValidator) run on the build machine; everything that is
# linked or included must come from the roots above.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

