# The Debian package: cpack -G DEB in the build directory writes
# paginor_<version>_<arch>.deb, installing into /usr. The version is the
# project's; Depends is computed by dpkg-shlibdeps (package dpkg-dev) from
# the shared libraries the programs link.
set(PAGINOR_MAINTAINER "Paginor developers <paginor@localhost>" CACHE STRING
    "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME paginor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PAGINOR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PAGINOR_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen cataloger of magazine articles")
# The long description; the Description field starts with the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Paginor records for every article worth keeping the magazine, the issue,
the title, the page, the author, a category, the catalog it is filed in,
quick keys and a summary. It pages through the articles in four orders,
limits and searches them, and prints reports to the screen, a printer or
a file. The catalog is kept in dBASE III tables; export and import read
and write CSV, BibTeX, RIS and JSON.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
