# cmake -DBUILD_DIR=<build tree> -DTARGET=<target> -DMESSAGES=<message>|<message>... -P check_compile_refusals.cmake
# Builds a target made of code that must not compile and passes only when the build fails and
# the compiler's output names every expected refusal.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
if(result EQUAL 0)
  message(FATAL_ERROR "${TARGET} compiled, but every case in it must be refused")
endif()
string(REPLACE "|" ";" messages "${MESSAGES}")
set(missing "")
foreach(message ${messages})
  string(FIND "${output}" "${message}" at)
  if(at EQUAL -1)
    list(APPEND missing "  ${message}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n" text)
  message(FATAL_ERROR "${TARGET} was refused, but not for these reasons:\n${text}\ncompiler output:\n${output}")
endif()
