# The About box description (dialog 777) of the three modules, with the maker's web address
# (the build setting TESSALINE_WEB_ADDRESS) filled in when the build is configured.
#
# After this file is included, TESSALINE_DIALOG_777 (a cache value, visible in every folder) is
# the absolute path of the filled-in description, to be embedded as resource DIALOG 777. The
# address is checked to be a plain http(s) address, so the dialog text stays well-formed and the
# address opened is exactly the one configured.
if(NOT TESSALINE_WEB_ADDRESS MATCHES "^https?://[A-Za-z0-9._~:/?#@!$&'()*+,;=%-]+$")
  message(FATAL_ERROR "TESSALINE_WEB_ADDRESS must be an http or https address without spaces, "
                      "quotes or backslashes; it is '${TESSALINE_WEB_ADDRESS}'")
endif()
string(LENGTH "${TESSALINE_WEB_ADDRESS}" _length)
if(_length GREATER 255)
  message(FATAL_ERROR "TESSALINE_WEB_ADDRESS is ${_length} characters long; at most 255 fit the "
                      "About box")
endif()
unset(_length)
configure_file(${PROJECT_SOURCE_DIR}/plugins/shared/resources/dialog_777.txt.in
               ${PROJECT_BINARY_DIR}/resources/dialog_777.txt @ONLY)
set(TESSALINE_DIALOG_777 ${PROJECT_BINARY_DIR}/resources/dialog_777.txt CACHE INTERNAL
    "The About box description with the web address filled in")
