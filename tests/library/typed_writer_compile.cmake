# The page writer takes typed markup only: tests/library/typed_writer_misuse.cpp compiles as its
# control case and fails, for want of a conversion, in each case that hands it a plain string.
# Run as: cmake -DCOMPILER=... -DINCLUDE=... -DSOURCE=... -P typed_writer_compile.cmake
set(cases CONTROL STRING_LINE STRING_TEXT JOINED_STRING MARKUP_PLUS_STRING STRING_TO_MARKUP POINTER ERROR_MESSAGE)
set(failures "")
foreach(case IN LISTS cases)
  execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${INCLUDE} -D${case} ${SOURCE}
                  RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_VARIABLE output)
  if(case STREQUAL "CONTROL")
    if(NOT result EQUAL 0)
      list(APPEND failures "the control case does not compile:\n${errors}")
    endif()
  elseif(result EQUAL 0)
    list(APPEND failures "${case} compiles")
  elseif(NOT errors MATCHES "kivo::Html|invalid operands|no match for")
    # Refused for another reason than the markup type (a typo in the case) would prove nothing.
    list(APPEND failures "${case} fails for another reason:\n${errors}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "the control compiles; every plain string is refused")
