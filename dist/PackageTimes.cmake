# Run by cpack once the install into its staging folder is done, before the package is made: every file, link and
# folder there gets the time SOURCE_DATE_EPOCH names (scripts/package-deb.sh sets it), so that the package's bytes
# depend on the sources alone.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
                    RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "Could not set the package's file times")
    endif()
endif()
