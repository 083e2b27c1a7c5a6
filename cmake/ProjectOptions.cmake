# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-missing-field-initializers)
endif()
if(WERROR)
  add_compile_options(-Werror)
endif()

# A shared library names every library it needs: an undefined symbol fails the link instead of
# the first dlopen. The sanitizer runtimes are linked into executables only, so the sanitizer
# build leaves the check to the normal one.
if(NOT SANITIZE)
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,-z,defs")
endif()

if(SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# libFuzzer targets need clang; they are built in the sanitizer build only.
set(FUZZING OFF)
if(SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(FUZZING ON)
endif()
