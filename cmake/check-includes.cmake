# cmake -DROOT=<folder> -P cmake/check-includes.cmake
# Fails, naming each, when an #include in a source or header under ROOT has
# a ".." in its path. A quoted include looks in the including file's own
# folder first, and an include root's parent holds the other layers' roots:
# "../game/game.h" would pass the wall that each layer's roots build.
file(GLOB_RECURSE sources ${ROOT}/*.cpp ${ROOT}/*.h)
set(found "")
foreach(source ${sources})
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*/)?\\.\\./")
  foreach(line ${lines})
    # Indented, so that CMake does not wrap a long path off its include.
    list(APPEND found "  ${source}: ${line}")
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n" text)
  message(FATAL_ERROR "includes that climb out of their folder:\n${text}")
endif()
