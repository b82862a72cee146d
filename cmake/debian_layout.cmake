# Run by CPack on each Debian package's staged files: the package's documents
# go into its own share/doc folder, with the licence as copyright and the
# changes as changelog.gz, and manual pages are compressed, as Debian's
# policy has them.
function(compress file target)
  execute_process(COMMAND gzip -9nc ${file} OUTPUT_FILE ${target} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endfunction()

foreach(component ${CPACK_COMPONENTS_ALL})
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(stage ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX})
  set(docs ${stage}/share/doc/${package})
  if(EXISTS ${stage}/share/doc/${CPACK_PACKAGE_NAME} AND NOT package STREQUAL CPACK_PACKAGE_NAME)
    file(RENAME ${stage}/share/doc/${CPACK_PACKAGE_NAME} ${docs})
  endif()
  file(MAKE_DIRECTORY ${docs})
  file(REMOVE ${docs}/LICENSE ${docs}/CHANGELOG.md)
  configure_file(${CPACK_PATCHRUN_SOURCE_DIR}/LICENSE ${docs}/copyright COPYONLY)
  compress(${CPACK_PATCHRUN_SOURCE_DIR}/CHANGELOG.md ${docs}/changelog.gz)
  file(GLOB pages ${stage}/share/man/man*/*.[1-9])
  foreach(page ${pages})
    compress(${page} ${page}.gz)
    file(REMOVE ${page})
  endforeach()
endforeach()
