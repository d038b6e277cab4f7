# The Windows install and its ZIP: everything in one folder, the texts with CR LF line ends so
# that Notepad and cmd read them as they are.

install(TARGETS ${PATHMEND_PROGRAMS} RUNTIME DESTINATION .)

set(PATHMEND_ZIP_TEXTS)
# Makes a CR LF copy of `input` (a path below the source tree, or an absolute one) as `name` in
# the package folder, to be installed into `destination` of the ZIP.
function(pathmend_zip_text input name destination)
  cmake_path(ABSOLUTE_PATH input BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
  set(output ${PATHMEND_PACKAGE_DIR}/${name})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -P ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake
    DEPENDS ${input} ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake
    VERBATIM)
  install(FILES ${output} DESTINATION ${destination})
  set(PATHMEND_ZIP_TEXTS ${PATHMEND_ZIP_TEXTS} ${output} PARENT_SCOPE)
endfunction()

pathmend_zip_text(packaging/windows/README.txt README.txt .)
pathmend_zip_text(examples/fix-mod-tree.cmd fix-mod-tree.cmd .)
pathmend_zip_text(examples/answers.txt answers.txt examples)
install(FILES examples/soldier.md2 DESTINATION examples)

# The manuals as plain text (no bold or underline by overstriking), made on the build machine.
find_program(PATHMEND_GROFF groff)
if(PATHMEND_GROFF)
  foreach(manual IN LISTS PATHMEND_MANUALS)
    set(source ${CMAKE_SOURCE_DIR}/doc/${manual}.1)
    set(plain ${PATHMEND_PACKAGE_DIR}/${manual}.lf.txt)
    add_custom_command(OUTPUT ${plain}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PATHMEND_PACKAGE_DIR}
      COMMAND sh -c "\"$1\" -man -Tascii -P-cbou \"$2\" > \"$3\"" sh ${PATHMEND_GROFF} ${source} ${plain}
      DEPENDS ${source}
      COMMENT "Writing the manual ${manual} as text"
      VERBATIM)
    pathmend_zip_text(${plain} ${manual}.txt .)
  endforeach()
else()
  message(WARNING "groff not found: the ZIP will hold no manuals (apt-get install groff-base)")
endif()

add_custom_target(pathmend_package_files ALL DEPENDS ${PATHMEND_ZIP_TEXTS})

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME pathmend-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
