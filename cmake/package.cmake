# The Debian package (`cpack -G DEB` in the build tree, or scripts/package.sh):
# the files of the install rules under /usr, the scripts that register the
# driver, and maintainer scripts that register it with unixODBC on install
# and unregister it on removal.
set(STVN_DRIVER_NAME "Tindrel Stelvane")
set(STVN_PKG_PREFIX /usr)
if(DEFINED CMAKE_INSTALL_LIBDIR AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(STVN_PKG_LIBDIR "${STVN_PKG_PREFIX}/${CMAKE_INSTALL_LIBDIR}")
else()
  set(STVN_PKG_LIBDIR "${STVN_PKG_PREFIX}/lib")
endif()

# The registration the package runs is the one scripts/register-driver.sh
# does by hand, with the scripts it runs or reads beside it (find-jvm.sh for
# JVMPATH, the odbcinst.ini section helpers).
foreach(_script register-driver.sh find-jvm.sh ini-section.sh)
  if(EXISTS ${CMAKE_SOURCE_DIR}/scripts/${_script})
    install(PROGRAMS scripts/${_script} DESTINATION share/stelvane)
  endif()
endforeach()

set(_deb ${CMAKE_BINARY_DIR}/deb)
foreach(_script postinst prerm)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/deb/${_script}.in ${_deb}/${_script} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME stelvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Stelvane developers <stelvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ODBC driver for JDBC data sources")
set(CPACK_PACKAGE_DESCRIPTION "Stelvane is an ODBC 3.51 driver (libstvn.so) that carries out every ODBC call through the data source's JDBC driver in a Java VM it starts in-process, with a setup library (libstvnS.so) for ODBC administrator tools. The package registers the driver with unixODBC as [${STVN_DRIVER_NAME}].")
set(CPACK_PACKAGING_INSTALL_PREFIX ${STVN_PKG_PREFIX})
set(CPACK_INSTALL_PREFIX ${STVN_PKG_PREFIX})
# Absolute install destinations land inside the package too.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# The libraries' own dependencies (libodbcinst2, the Qt 6 libraries of the
# setup library, the C++ runtime) come from dpkg-shlibdeps; what they load at
# run time or the maintainer scripts run is named here: the driver manager,
# odbcinst for the registration, and a Java runtime with a libjvm.so.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libodbc2, odbcinst, default-jre-headless | java-runtime-headless")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "unixodbc")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_deb}/postinst ${_deb}/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
