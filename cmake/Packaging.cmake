# What an installation holds besides the programs (their install rules sit beside their targets),
# and the packages made of it with CPack:
#   Linux:   /usr/bin/quorvelin, /usr/share/quorvelin/ (both launcher stubs and both openers),
#            /usr/share/doc/quorvelin/ (README and docs), the man page; a Debian package.
#   Windows: quorvelin.exe, quorvelin-launcher.exe and quorvelin-opener.exe side by side, docs/;
#            a zip.
# `make package` builds both (the win32 build first, since the Linux package carries its stub).

# The docs and the pictures they show (the maker's window in the guide, the benchmark chart).
file(GLOB QV_DOCS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png)
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  install(FILES ${QV_DOCS} DESTINATION docs)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${QV_DOCS} DESTINATION share/doc/quorvelin)

  # The Windows stub comes from the win32 build; an installation without it packs Linux books only.
  set(QV_WINDOWS_STUB ${PROJECT_SOURCE_DIR}/build/win32/app/quorvelin-launcher.exe CACHE FILEPATH
      "The Windows launcher stub that the Linux installation carries (left out when missing)")
  install(FILES ${QV_WINDOWS_STUB} DESTINATION share/quorvelin OPTIONAL)
  # The Windows opener (books that open a page with the reader's program), from the same build.
  set(QV_WINDOWS_OPENER ${PROJECT_SOURCE_DIR}/build/win32/opener/quorvelin-opener.exe CACHE FILEPATH
      "The Windows opener that the Linux installation carries (left out when missing)")
  install(FILES ${QV_WINDOWS_OPENER} DESTINATION share/quorvelin OPTIONAL)

  # The man page, made from the CLI's help at build time.
  find_program(QV_HELP2MAN help2man)
  if(QV_HELP2MAN AND TARGET quorvelin)
    set(QV_MAN ${CMAKE_BINARY_DIR}/man/quorvelin.1)
    add_custom_command(
      OUTPUT ${QV_MAN}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:quorvelin> -DHELP2MAN=${QV_HELP2MAN} -DOUT=${QV_MAN}
              -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      DEPENDS quorvelin ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      COMMENT "Man page of quorvelin from its help")
    add_custom_target(quorvelin_man ALL DEPENDS ${QV_MAN}.gz)
    install(FILES ${QV_MAN}.gz DESTINATION share/man/man1 OPTIONAL)
  endif()
endif()

# Installing and packaging take what was built and build nothing themselves (`make package`
# builds first); so the package test under CTest never starts a build beside the other tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_PACKAGE_NAME quorvelin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "quorvelin")
set(CPACK_PACKAGE_CONTACT "quorvelin maintainers <maintainers@quorvelin.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "make packaged e-books: one executable that extracts a book and starts its viewer")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "The quorvelin CLI packs a viewer program and a book's files into one executable packaged e-book for Linux or 32-bit Windows, and lists, extracts and edits such books and archives.")
endif()
include(CPack)
