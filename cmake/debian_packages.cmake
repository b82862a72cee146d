# The Debian packages that scripts/release.sh makes from a native build:
#   patchrun          the tool, its manual page and documents
#   libpatchlib-dev   the library's headers, archives and CMake package
#   patchrun-demos    the demo programs, under libexec/patchrun
# Their dependencies are what dpkg-shlibdeps finds in their programs.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tool dev demos)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# A placeholder in a reserved domain until the project has an address.
set(CPACK_PACKAGE_CONTACT "the patchrun authors <patchrun@example.org>")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME patchrun)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "write edited search results back into their files
A search gives result lines NAME(NUMBER): TEXT. Saved in a file, a Listing,
and edited, patchrun writes each of them back as line NUMBER of the file
NAME, one atomic replacement per file, and records every outcome in a
ResultLog beside the Listing. It reads the Listings of grep, git grep and
the find-in-files of Windows editors.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libpatchlib-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# What the installed CMake package looks for.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS libx11-dev)
set(CPACK_DEBIAN_DEV_DESCRIPTION "patchrun's library for files, text and windows (development files)
The static library that patchrun is built on: files and whole-file
transfers, global-memory blocks, directory trees, text scanning, Shift_JIS,
number formatting, diagnostics, windows and dialogs, with the Windows API
it is written against provided over POSIX and X11. Headers, archives and a
CMake package: find_package(patchlib).")

set(CPACK_DEBIAN_DEMOS_PACKAGE_NAME patchrun-demos)
set(CPACK_DEBIAN_DEMOS_PACKAGE_SECTION x11)
# The dialogs are zenity's where it is installed, the terminal's otherwise.
set(CPACK_DEBIAN_DEMOS_PACKAGE_SUGGESTS zenity)
set(CPACK_DEBIAN_DEMOS_DESCRIPTION "demo programs of patchrun's library
window_demo opens a window of the library and answers for a single
instance; ui_demo shows each message box, file dialog and window kind of
the library. Both are installed in /usr/libexec/patchrun.")

# Debian's layout of each package's documents, after CPack stages them.
set(CPACK_PATCHRUN_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/debian_layout.cmake)
include(CPack)
