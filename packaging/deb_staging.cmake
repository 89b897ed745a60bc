# Run by CPack on the staged installation before it is packed into the .deb: Debian wants the
# manual pages and the changelog compressed (gzip -9n: no name, no time stamp, so the package is
# the same from one build to the next).
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${root}/${CPACK_NOVEX_DOCDIR}")
  message(FATAL_ERROR "deb_staging: no ${root}/${CPACK_NOVEX_DOCDIR} in the staged installation")
endif()

function(gzip_in_place file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "deb_staging: gzip ${file} failed")
  endif()
endfunction()

file(GLOB_RECURSE pages "${root}/${CPACK_NOVEX_MANDIR}/*.[1-9]")
foreach(page IN LISTS pages)
  gzip_in_place("${page}")
endforeach()

set(changelog "${root}/${CPACK_NOVEX_DOCDIR}/changelog.Debian")
file(COPY_FILE "${CPACK_NOVEX_CHANGELOG}" "${changelog}")
file(CHMOD "${changelog}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
gzip_in_place("${changelog}")

# The package is the project's own, never uploaded to Debian: there is no bug asking for it that
# its first changelog entry could close.
set(overrides "${root}/share/lintian/overrides")
file(MAKE_DIRECTORY "${overrides}")
file(COPY_FILE "${CPACK_NOVEX_LINTIAN_OVERRIDES}" "${overrides}/novex")
file(CHMOD "${overrides}/novex" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
