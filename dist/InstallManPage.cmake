# Install-time part of the install rules: writes the manual page with the installed data folder, compresses it as
# Debian's policy asks (gzip -9n: no name or time stored, so the bytes depend on the text alone) and installs it. Set
# before it runs: QV_MAN_TEMPLATE (the page with everything but the folders filled in), QV_MAN_OUTPUT (the page to
# write, and beside it the compressed one), QV_MAN_DATADIR and QV_MAN_DESTINATION (both relative to the prefix unless
# absolute).
set(_datadir "${QV_MAN_DATADIR}")
if(NOT IS_ABSOLUTE "${_datadir}")
    set(_datadir "${CMAKE_INSTALL_PREFIX}/${_datadir}")
endif()
# The page gives the folders as quoted arguments of its font macros, so that a space stays in them.
set(QV_MAN_DATA "${_datadir}/skimwing")
set(QV_MAN_RES "${QV_MAN_DATA}/res")
configure_file("${QV_MAN_TEMPLATE}" "${QV_MAN_OUTPUT}" @ONLY)
execute_process(COMMAND gzip -9nc "${QV_MAN_OUTPUT}" OUTPUT_FILE "${QV_MAN_OUTPUT}.gz" RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${QV_MAN_OUTPUT}: ${_result}")
endif()

set(_destination "${QV_MAN_DESTINATION}")
if(NOT IS_ABSOLUTE "${_destination}")
    set(_destination "${CMAKE_INSTALL_PREFIX}/${_destination}")
endif()
file(INSTALL DESTINATION "${_destination}" TYPE FILE FILES "${QV_MAN_OUTPUT}.gz")
