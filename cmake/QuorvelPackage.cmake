# The Debian package: `cpack -G DEB` in a build folder configured with
# -DCMAKE_INSTALL_PREFIX=/usr (scripts/package.sh does both and checks the result) writes
# quorvel-lite_<version>_<arch>.deb. It carries what `cmake --install` puts down, into /usr,
# except the installation log and the platform uninstaller: dpkg keeps its own list of the
# package's files and `apt-get remove quorvel-lite` removes them. To it come the copyright file
# and changelog Debian expects. Included once, at the end of the top-level CMakeLists.txt, after
# every install rule.

# The changelog's newest entry names the version the package is built as: a release that forgets
# to add its entry stops here rather than in lintian.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog _quorvel_changelog_head LIMIT_COUNT 1)
if(NOT _quorvel_changelog_head MATCHES "^quorvel-lite \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog must start with an entry for quorvel-lite (${PROJECT_VERSION}); "
                      "it starts with: ${_quorvel_changelog_head}")
endif()

# A native package's changelog and copyright, only in the package (a user's own install has
# LICENSE in the checkout).
set(_quorvel_changelog_gz ${CMAKE_BINARY_DIR}/packaging/debian/changelog.gz)
add_custom_command(OUTPUT ${_quorvel_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${CMAKE_BINARY_DIR}/packaging/debian/changelog
  COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/packaging/debian/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(quorvel_debian_changelog ALL DEPENDS ${_quorvel_changelog_gz})
install(FILES ${_quorvel_changelog_gz} ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
        DESTINATION share/doc/quorvel-lite COMPONENT debian_docs EXCLUDE_FROM_ALL)

# Every install component but the log's, plus the Debian documents.
get_cmake_property(_quorvel_components COMPONENTS)
list(REMOVE_ITEM _quorvel_components ${QUORVEL_LOG_COMPONENT})
set(CPACK_INSTALL_CMAKE_PROJECTS "")
foreach(_quorvel_component IN LISTS _quorvel_components)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${_quorvel_component};/")
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel-lite)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quorvel-lite authors")
set(CPACK_PACKAGE_CONTACT "The Quorvel-lite authors <${QUORVEL_SUPPORT_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "teaching tool for training small neural networks")
set(CPACK_PACKAGE_DESCRIPTION
"Quorvel-lite is a desktop tool for students and teachers of connectionism.
Load a pattern file, shape a multilayer perceptron (one layer of hidden
units, sigmoid or Gaussian value units, optional direct connections),
train it pattern by pattern with back-propagation while watching the error
fall, and study what the network learned: its responses, errors and
weights, a bar chart of the error, a plot of hidden activities, and a
tab-separated text report.
.
The package holds the trainer, the command-line trainer quorvel-train,
the table importer quorvel-import, the Python module quorvel, example
pattern files and the manual pages.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Install with DESTDIR, so the desktop entries name /usr paths and not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quorvel.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Python module is built for one interpreter version (its file name carries the ABI), which
# shlibdeps does not see; its tables are NumPy arrays.
if(TARGET _quorvel)
  math(EXPR _quorvel_python_next "${Python_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}~), python3 (<< ${Python_VERSION_MAJOR}.${_quorvel_python_next}), python3-numpy")
  # quorvel.sklearn needs scikit-learn; the trainer and the rest of the module do not.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-sklearn")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/relative-links.cmake)
include(CPack)
