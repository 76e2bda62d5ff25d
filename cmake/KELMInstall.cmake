# What `cmake --install` lays down: the library and its headers, the CMake package (targets, config
# and version files), a pkg-config file, the kelm tool when it was built, and the documents.
# A tree configured for /usr on Debian puts the library in lib/<multiarch triplet>, as the .deb needs.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(kelm_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/KELMLogic)

install(TARGETS KELMLogic EXPORT KELMLogicTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(header IN LISTS KELM_PUBLIC_HEADERS)
    get_filename_component(dir ${header} DIRECTORY)
    install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/KELMLogic/${dir})
endforeach()

install(EXPORT KELMLogicTargets FILE KELMLogicTargets.cmake NAMESPACE KELMLogic::
    DESTINATION ${kelm_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KELMLogicConfig.cmake.in
    ${PROJECT_BINARY_DIR}/KELMLogicConfig.cmake INSTALL_DESTINATION ${kelm_cmake_dir})
# A host written against 1.x keeps working with any later 1.y.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KELMLogicConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KELMLogicConfig.cmake ${PROJECT_BINARY_DIR}/KELMLogicConfigVersion.cmake
    DESTINATION ${kelm_cmake_dir})

# The .pc file finds its prefix from its own place (${pcfiledir}), so it is right for whatever
# prefix the install or the package is given, and for a tree unpacked anywhere.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(KELM_PC_UP "")
    set(KELM_PC_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR})
    set(KELM_PC_INCLUDEDIR ${CMAKE_INSTALL_FULL_INCLUDEDIR}/KELMLogic)
else()
    file(RELATIVE_PATH KELM_PC_UP /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
    string(REGEX REPLACE "/$" "" KELM_PC_UP "${KELM_PC_UP}")
    set(KELM_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
    set(KELM_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}/KELMLogic")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/KELMLogic.pc.in ${PROJECT_BINARY_DIR}/KELMLogic.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/KELMLogic.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# bin/kelm finds the library beside it (lib/ of the same prefix), wherever the tree lands.
if(TARGET kelm)
    file(RELATIVE_PATH kelm_bin_to_lib /root/${CMAKE_INSTALL_BINDIR} /root/${CMAKE_INSTALL_LIBDIR})
    set_target_properties(kelm PROPERTIES INSTALL_RPATH "$ORIGIN/${kelm_bin_to_lib}")
    install(TARGETS kelm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Every page of docs/, which the README links to; a new page is picked up at the next configure.
file(GLOB kelm_doc_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${kelm_doc_pages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
