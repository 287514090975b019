# Run by CPack after it has installed (and stripped) the files in its staging
# directory and before it builds the Debian package, to do what Debian's own
# tools would: no .comment section in the programs, and the manual pages and
# the changelog compressed with gzip -9n (no name, no time stamp).
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

file(GLOB programs "${root}/bin/*")
foreach(program ${programs})
  execute_process(COMMAND "${CPACK_ORV_STRIP}" --remove-section=.comment --remove-section=.note
                          "${program}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip ${program} failed")
  endif()
endforeach()

file(GLOB pages "${root}/share/man/man*/*.[0-9]")
set(changelog "${root}/share/doc/${CPACK_PACKAGE_NAME}/changelog")
file(COPY_FILE "${CPACK_ORV_CHANGELOG}" "${changelog}")
foreach(file ${pages} "${changelog}")
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endforeach()
