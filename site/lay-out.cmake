# The site's own files laid out in ${KIVO_SITE_ROOT} by the target kivo_site_files, from
# ${KIVO_SITE_SOURCES} (the folder of pages/, docs/, templates/ and tools/), with Python3_EXECUTABLE.
# Pages, pictures and the operator's guide are copied whole; page files only where the page
# editor left them as shipped (their shipped copies in the current binary folder), so a served
# site keeps the administrator's pages across builds. The PHP folder starts empty.
# Each part is laid out again only when one of its sources, or the tool that lays it out, changed
# or is new, or its first file laid out is missing (a folder moved away whole): a build with
# nothing changed lays out nothing.
foreach(part pages docs templates)
  file(GLOB_RECURSE KIVO_PART_FILES CONFIGURE_DEPENDS RELATIVE ${KIVO_SITE_SOURCES}/${part}
       ${KIVO_SITE_SOURCES}/${part}/*)
  list(SORT KIVO_PART_FILES)
  set(KIVO_PART_SOURCES_${part})
  set(KIVO_PART_OUTPUTS_${part})
  foreach(file IN LISTS KIVO_PART_FILES)
    list(APPEND KIVO_PART_SOURCES_${part} ${KIVO_SITE_SOURCES}/${part}/${file})
    list(APPEND KIVO_PART_OUTPUTS_${part} ${KIVO_SITE_ROOT}/${part}/${file})
  endforeach()
endforeach()
foreach(part pages docs)
  add_custom_command(OUTPUT ${KIVO_PART_OUTPUTS_${part}}
                     COMMAND ${CMAKE_COMMAND} -E copy_directory ${KIVO_SITE_SOURCES}/${part} ${KIVO_SITE_ROOT}/${part}
                     DEPENDS ${KIVO_PART_SOURCES_${part}}
                     COMMENT "Laying out the site's ${part}")
endforeach()
# A page file the administrator changed is left as it is, older than its source: the rule stands
# on the first served page file (a folder moved away brings it back) and the shipped copies, which
# every run rewrites.
set(KIVO_SHIPPED_TEMPLATES)
foreach(file IN LISTS KIVO_PART_OUTPUTS_templates)
  file(RELATIVE_PATH file ${KIVO_SITE_ROOT}/templates ${file})
  list(APPEND KIVO_SHIPPED_TEMPLATES ${CMAKE_CURRENT_BINARY_DIR}/templates-shipped/${file})
endforeach()
list(GET KIVO_PART_OUTPUTS_templates 0 KIVO_FIRST_TEMPLATE)
add_custom_command(OUTPUT ${KIVO_FIRST_TEMPLATE} ${KIVO_SHIPPED_TEMPLATES}
                   COMMAND ${Python3_EXECUTABLE} ${KIVO_SITE_SOURCES}/tools/lay-out-templates.py
                           ${KIVO_SITE_SOURCES}/templates ${KIVO_SITE_ROOT}/templates
                           ${CMAKE_CURRENT_BINARY_DIR}/templates-shipped
                   DEPENDS ${KIVO_PART_SOURCES_templates} ${KIVO_SITE_SOURCES}/tools/lay-out-templates.py
                   COMMENT "Laying out the site's page files")
add_custom_command(OUTPUT ${KIVO_SITE_ROOT}/php-temp
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${KIVO_SITE_ROOT}/php-temp
                   COMMENT "Making the temporary PHP scripts' folder")
add_custom_target(kivo_site_files ALL
                  DEPENDS ${KIVO_PART_OUTPUTS_pages} ${KIVO_PART_OUTPUTS_docs} ${KIVO_FIRST_TEMPLATE}
                          ${KIVO_SHIPPED_TEMPLATES} ${KIVO_SITE_ROOT}/php-temp)
