# Run by `cmake --install`: installs the icons of the icon set that the program's sources name,
# that is every string literal that is an icon's name ("refresh-cw") or asset path
# ("icons/refresh-cw.svg"), with the set's licence. An extra match costs one small file; a
# missing icon would be a hole in the window.
# Inputs: POCKETGLASS_SOURCE_DIR, POCKETGLASS_ICON_DIR.
file(GLOB_RECURSE sources
  "${POCKETGLASS_SOURCE_DIR}/app/src/*.cpp" "${POCKETGLASS_SOURCE_DIR}/app/src/*.hpp"
  "${POCKETGLASS_SOURCE_DIR}/kit/src/*.cpp" "${POCKETGLASS_SOURCE_DIR}/kit/src/*.hpp")
set(icons "")
foreach(source IN LISTS sources)
  file(READ "${source}" text)
  string(REGEX MATCHALL "\"(icons/)?[a-z0-9]+(-[a-z0-9]+)*(\\.svg)?\"" literals "${text}")
  foreach(literal IN LISTS literals)
    string(REGEX REPLACE "^\"(icons/)?([a-z0-9-]+)(\\.svg)?\"$" "\\2" name "${literal}")
    if(EXISTS "${POCKETGLASS_ICON_DIR}/${name}.svg")
      list(APPEND icons "${POCKETGLASS_ICON_DIR}/${name}.svg")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES icons)
list(SORT icons)
set(destination "${CMAKE_INSTALL_PREFIX}/share/pocketglass/icons")
file(INSTALL ${icons} DESTINATION "${destination}")
file(INSTALL "${POCKETGLASS_ICON_DIR}/../LICENSE" DESTINATION "${destination}")
