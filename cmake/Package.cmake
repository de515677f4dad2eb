# `make package`: the Debian package of the desktop program and the admin tool, built by
# CPack from the build that is there (cpack -G DEB in the build folder).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zarvendo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Zarvendo)
set(CPACK_PACKAGE_CONTACT "Zarvendo <soporte@zarvendo.mx>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "estadísticas y cuentas de un club de dominó")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Zarvendo lleva la estadística y el dinero de un club de dominó: los jugadores\n"
    "por sus iniciales, los juegos de cada reunión, lo que cobra y paga cada\n"
    "participante, el impuesto del club, las cuentas, el rating de cada jugador,\n"
    "los torneos largos de todos contra todos, e imprime hojas, reportes y\n"
    "gráficas. Varias computadoras pueden trabajar a la vez el mismo club en una\n"
    "unidad de red.\n"
    "\n"
    "Trae el programa de escritorio (zarvendo) y la herramienta sin ventanas\n"
    "(zarvendo-admin).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# The libraries the programs link, with their versions...
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ...and what they need at run time, from the one package list.
file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/packages.txt lines REGEX "^[^#].*[ \t]runtime")
set(runtime "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^([^ \t]+).*" "\\1" name "${line}")
    list(APPEND runtime ${name})
endforeach()
list(JOIN runtime ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

include(CPack)
