# The Linux install and its Debian package.

install(TARGETS ${PATHMEND_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages go in compressed, as Debian's policy wants them; man reads them either way.
set(compressed_manuals)
foreach(manual IN LISTS PATHMEND_MANUALS)
  set(source ${CMAKE_SOURCE_DIR}/doc/${manual}.1)
  set(output ${PATHMEND_PACKAGE_DIR}/${manual}.1.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PATHMEND_PACKAGE_DIR}
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source}
    COMMENT "Compressing the manual page ${manual}.1"
    VERBATIM)
  list(APPEND compressed_manuals ${output})
endforeach()

# Debian wants the changelog of a native package compressed too.
set(changelog ${PATHMEND_PACKAGE_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PATHMEND_PACKAGE_DIR}
  COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${CMAKE_SOURCE_DIR}/packaging/debian/changelog ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
  VERBATIM)
add_custom_target(pathmend_package_files ALL DEPENDS ${compressed_manuals} ${changelog})

install(FILES ${compressed_manuals} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
foreach(program IN LISTS PATHMEND_PROGRAMS)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/bash-completion/${program}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()
install(FILES README.md packaging/debian/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/soldier.md2 examples/answers.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "An MD2 model file names the images that skin it in a table of 64-byte paths;
when models move between projects those paths are wrong. pathmend lists each
stored skin name of one model, asks for its replacement (at a terminal with a
small line editor, or from a redirected file) and writes the new names back
in place, changing no other byte. pathmend-batch lists the names of a whole
mod tree, checks that the images they name exist, and rewrites them by rules.")
# Debian's own tools decide who owns /usr and its folders; a package built here must say the same.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
