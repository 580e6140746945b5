# The admin HTML writers refuse at compile time what would put a text in the wrong place: each
# snippet below must fail to compile, and the first, written as pages write it, must compile, so
# that a broken include path cannot pass for a refusal. "@" stands for ";", which would split the list.
#   cmake -DCXX=<compiler> -DACCESS=<admin/console/access> -DLIBRARY=<library/include> -DWORK=<folder>
#         -P admin_html_misuse.cmake
set(cases
  "ok|Html h = \"<b>\" + Escaped(v) + \"</b>\"@ Picture_Link(Admin_Url(\"kivo08.cgi\").With(\"USER\", v), \"edit.jpg\", \"View details.\")@"
  "picture and hint swapped|Picture_Link(Url(\"kivo08.cgi\"), \"View details.\", \"edit.jpg\")@"
  "a value as markup|Html h = v@"
  "markup joined to a raw value|auto h = v + Escaped(v)@"
  "a field name as the program|Url u(\"USER\")@"
  "a program as a field name|Admin_Url(\"kivo08.cgi\").With(\"kivo09.cgi\", v)@"
  "a value as a field name|Hidden_Input(v, \"x\")@"
  "a value as a hint|Hint_Link(Url(\"kivo08.cgi\"), v, \"x\")@"
  "a hint as the picture|Picture_Tag(\"Delete this user.\")@")
set(failures "")
foreach(entry IN LISTS cases)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} name)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${entry}" ${start} -1 code)
  string(REPLACE "@" ";" code "${code}")
  file(WRITE "${WORK}/misuse.cpp" "#include <string>\n#include \"admin_html.h\"\nusing namespace kivo;\n"
       "void Page(const std::string& v) { ${code} }\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${ACCESS} -I${LIBRARY} ${WORK}/misuse.cpp
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(name STREQUAL "ok")
    if(NOT status EQUAL 0)
      list(APPEND failures "the page's own use does not compile")
    endif()
  elseif(status EQUAL 0)
    list(APPEND failures "compiles: ${name}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "every misplaced text is refused")
