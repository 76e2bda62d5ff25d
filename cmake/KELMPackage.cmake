# `cpack -G DEB` in a build tree makes one Debian package of the install tree under /usr:
# the library, its headers, the CMake and pkg-config files, bin/kelm and the documents.
set(CPACK_PACKAGE_NAME kelmlogic)
set(CPACK_PACKAGE_VENDOR "KELMLogic")
set(CPACK_PACKAGE_CONTACT "KELMLogic maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}: shared library, headers and the kelm tool")
set(CPACK_PACKAGE_DESCRIPTION
    "The Xiangqi rules module that a table-game platform's client and server programs load: it judges and applies every step of a game, negotiates settings, builds start positions, keeps each table's state and computes the settlement.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# Depends: computed from what the library and the tool link (dpkg-shlibdeps); a shlibs file and an
# ldconfig trigger come with the shared library.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
include(CPack)
