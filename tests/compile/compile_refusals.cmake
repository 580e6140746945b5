# Compile-time refusals: each case of a table is a snippet written into a function body after the
# header under test; the case named "ok", written as pages write it, must compile (so that a broken
# include path cannot pass for a refusal), and every other case must not. When the table sets
# `reason`, a refusal must also name it in the compiler's messages, so that a typo in a case is not
# taken for the type's refusal. "@" stands for ";", which would split the list.
# Each is compiled with the build's own options that make a warning a refusal (OPTIONS).
#   cmake -DCXX=<compiler> -DINCLUDES=<folder>[,<folder>...] -DCASES=<table.cmake> -DWORK=<folder>
#         [-DOPTIONS=<option>[,<option>...]] -P compile_refusals.cmake
# The table sets `header` (the file included), `cases` ("name|code" each) and optionally `reason`.
include(${CASES})
string(REPLACE "," ";" folders "${INCLUDES}")
set(flags "")
foreach(folder IN LISTS folders)
  list(APPEND flags "-I${folder}")
endforeach()
if(DEFINED OPTIONS)
  string(REPLACE "," ";" options "${OPTIONS}")
  list(APPEND flags ${options})
endif()
get_filename_component(table "${CASES}" NAME_WE)
set(failures "")
foreach(entry IN LISTS cases)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} name)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${entry}" ${start} -1 code)
  string(REPLACE "@" ";" code "${code}")
  set(source "${WORK}/${table}.cpp")
  file(WRITE "${source}" "#include <string>\n#include \"${header}\"\nusing namespace kivo;\n"
       "void Page(const std::string& v) { ${code} }\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${source}
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(name STREQUAL "ok")
    if(NOT status EQUAL 0)
      list(APPEND failures "the page's own use does not compile:\n${errors}")
    endif()
  elseif(status EQUAL 0)
    list(APPEND failures "compiles: ${name}")
  elseif(DEFINED reason AND NOT errors MATCHES "${reason}")
    list(APPEND failures "${name} is refused for another reason:\n${errors}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${table}: the page's own use compiles; every misplaced text is refused")
