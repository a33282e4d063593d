# The Windows build (cmake/mingw-w64-x86_64.cmake): the operating system's
# sides in windows/ folders, every library linked in statically so that
# the programs need no DLL that Windows lacks, and libsodium from the
# prefix that scripts/windows-sodium.sh fills (FM_WINDOWS_PREFIX).
set(FM_OS_DIR windows)
set(FM_STATIC_RUNTIME ON)
add_link_options(-static -static-libgcc -static-libstdc++)
# Windows 10 and later.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS _FILE_OFFSET_BITS=64 _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
# No curses: the sysop's console is the console API.
set(FM_CURSES ws2_32 bcrypt)
find_library(FM_ZLIB_STATIC NAMES libz.a REQUIRED)
find_library(FM_SODIUM_STATIC NAMES libsodium.a REQUIRED)
find_path(FM_SODIUM_INCLUDE sodium.h REQUIRED)
add_library(fm_static_sodium INTERFACE)
target_include_directories(fm_static_sodium INTERFACE ${FM_SODIUM_INCLUDE})
target_compile_definitions(fm_static_sodium INTERFACE SODIUM_STATIC)
target_link_libraries(fm_static_sodium INTERFACE ${FM_SODIUM_STATIC} advapi32)
set(FM_SODIUM fm_static_sodium)
# The storage code is written against POSIX file calls; on Windows they
# come from storage/windows/posix_files.h (share modes that let a file be
# replaced or deleted while another node has it open, LockFileEx locks,
# FlushFileBuffers), forced into the layers that make those calls.
set(FM_POSIX_FILES_HEADER ${PROJECT_SOURCE_DIR}/src/storage/windows/posix_files.h)
function(fm_windows_posix_files)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -include ${FM_POSIX_FILES_HEADER})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/storage/windows/include)
  endforeach()
endfunction()
# nlohmann-json is header-only: its headers from the build machine's
# /usr/include, seen through a folder of their own so that the rest of
# /usr/include (the build machine's C library) stays out of the build.
set(FM_JSON_INCLUDE ${CMAKE_BINARY_DIR}/json_include)
file(MAKE_DIRECTORY ${FM_JSON_INCLUDE})
file(CREATE_LINK /usr/include/nlohmann ${FM_JSON_INCLUDE}/nlohmann SYMBOLIC)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${FM_JSON_INCLUDE})

# The end-to-end test's stand-in for a Windows BBS (scripts/test-windows.sh).
function(fm_windows_test_programs)
  add_executable(door_launcher ${PROJECT_SOURCE_DIR}/tests/windows/door_launcher.cpp)
  target_link_libraries(door_launcher PRIVATE ws2_32)
endfunction()
