# The resources the three modules share, and the dialog built from its template.
#
# Include this file (it may be included more than once) to get, as cache values visible in every
# folder:
#   TESSALINE_SHARED_BITMAPS   id;file pairs of the bitmaps 780 781 782 783 999 1047
#   TESSALINE_DIALOG_777       the About box description, with the web address filled in
#   TESSALINE_BANNER_<NAME>    bitmap 779 of plug-in NAME (BASEMENT, UP, SINGLE)
# The web address (TESSALINE_WEB_ADDRESS) is checked to be a plain http(s) address, so that the
# dialog text stays well-formed and the address opened is the one configured.
set(_res ${PROJECT_SOURCE_DIR}/plugins/shared/resources)

if(NOT TESSALINE_WEB_ADDRESS MATCHES "^https?://[A-Za-z0-9._~:/?#@!$&'()*+,;=%-]+$")
  message(FATAL_ERROR "TESSALINE_WEB_ADDRESS must be an http or https address without spaces, "
                      "quotes or backslashes; it is '${TESSALINE_WEB_ADDRESS}'")
endif()
configure_file(${_res}/dialog_777.txt.in ${PROJECT_BINARY_DIR}/resources/dialog_777.txt @ONLY)

set(TESSALINE_DIALOG_777 ${PROJECT_BINARY_DIR}/resources/dialog_777.txt CACHE INTERNAL "")
set(TESSALINE_SHARED_BITMAPS
  780 ${_res}/bitmap_780.bmp
  781 ${_res}/bitmap_781.bmp
  782 ${_res}/bitmap_782.bmp
  783 ${_res}/bitmap_783.bmp
  999 ${_res}/bitmap_999.bmp
  1047 ${_res}/bitmap_1047.bmp
  CACHE INTERNAL "")
foreach(_name basement up single)
  string(TOUPPER ${_name} _upper)
  set(TESSALINE_BANNER_${_upper} ${PROJECT_SOURCE_DIR}/plugins/${_name}/resources/bitmap_779.bmp
      CACHE INTERNAL "")
endforeach()
unset(_res)
unset(_name)
unset(_upper)
