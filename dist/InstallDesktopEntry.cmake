# Install-time part of the install rules: writes the menu entry with the program's full installed path and installs
# it. Set before it runs: QV_DESKTOP_TEMPLATE, QV_DESKTOP_OUTPUT, QV_DESKTOP_BINDIR and QV_DESKTOP_DESTINATION (both
# relative to the prefix unless absolute).
set(_bindir "${QV_DESKTOP_BINDIR}")
if(NOT IS_ABSOLUTE "${_bindir}")
    set(_bindir "${CMAKE_INSTALL_PREFIX}/${_bindir}")
endif()
set(QV_DESKTOP_EXEC "${_bindir}/skimwing")
# A path with any character the Exec key reserves goes in double quotes, with '"', '`', '$' and '\' escaped by a
# backslash there; the key's value is a string, whose own escaping doubles every backslash again; '%' is doubled.
if(NOT QV_DESKTOP_EXEC MATCHES "^[A-Za-z0-9/._+-]+$")
    string(REGEX REPLACE "([\\\"`$])" "\\\\\\1" QV_DESKTOP_EXEC "${QV_DESKTOP_EXEC}")
    string(REPLACE "\\" "\\\\" QV_DESKTOP_EXEC "${QV_DESKTOP_EXEC}")
    string(REPLACE "%" "%%" QV_DESKTOP_EXEC "${QV_DESKTOP_EXEC}")
    set(QV_DESKTOP_EXEC "\"${QV_DESKTOP_EXEC}\"")
endif()
configure_file("${QV_DESKTOP_TEMPLATE}" "${QV_DESKTOP_OUTPUT}" @ONLY)

set(_destination "${QV_DESKTOP_DESTINATION}")
if(NOT IS_ABSOLUTE "${_destination}")
    set(_destination "${CMAKE_INSTALL_PREFIX}/${_destination}")
endif()
file(INSTALL DESTINATION "${_destination}" TYPE FILE FILES "${QV_DESKTOP_OUTPUT}")
