# `cpack -G DEB` in a build tree configured for /usr (-DCMAKE_INSTALL_PREFIX=/usr, which puts the
# library in lib/<multiarch triplet>) makes one Debian package of the install tree: the library, its
# headers, the CMake and pkg-config files, bin/kelm, the documents, the copyright and a changelog.
set(CPACK_PACKAGE_NAME kelmlogic)
set(CPACK_PACKAGE_VENDOR "KELMLogic")
set(CPACK_PACKAGE_CONTACT "KELMLogic maintainers <maintainers@users.noreply.c-seed-5550df41.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}: shared library, headers and the kelm tool")
set(CPACK_PACKAGE_DESCRIPTION "The Xiangqi rules module that a table-game platform's client and server
programs load: it judges and applies every step of a game, negotiates settings,
builds start positions, keeps each table's state and computes the settlement.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# Depends: computed from what the library and the tool link (dpkg-shlibdeps); a shlibs file and an
# ldconfig trigger come with the shared library.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The loader's cache is refreshed by a trigger rather than by maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_STRIP_FILES ON)

# A package's own changelog, in Debian's form and compressed, beside the copyright file.
string(TIMESTAMP KELM_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
# gzip -n: no name or time in the header, so the file is the same in every build.
find_program(KELM_GZIP gzip REQUIRED)
execute_process(COMMAND ${KELM_GZIP} -9nc ${PROJECT_BINARY_DIR}/debian/changelog
                OUTPUT_FILE ${PROJECT_BINARY_DIR}/debian/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A .deb whose library is not in the multiarch directory is refused when cpack runs.
set(KELM_DEB_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
configure_file(${CMAKE_CURRENT_LIST_DIR}/KELMPackageCheck.cmake.in ${PROJECT_BINARY_DIR}/KELMPackageCheck.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/KELMPackageCheck.cmake)
include(CPack)
