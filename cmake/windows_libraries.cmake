# The cross-built static libraries of scripts/build-windows-libs.sh, under the target names the
# Linux build gets from pkg-config, so that every folder links them the same way.
set(METERS_WINDOWS_LIBS "${CMAKE_BINARY_DIR}/deps/prefix" CACHE PATH
  "Prefix of the cross-built SQLite, libxml2, libxslt and zlib")
set(prefix "${METERS_WINDOWS_LIBS}")
foreach(library sqlite3 xml2 xslt exslt z pthread)
  if(NOT EXISTS "${prefix}/lib/lib${library}.a")
    message(FATAL_ERROR "${prefix}/lib/lib${library}.a is missing: run scripts/build-windows.sh")
  endif()
endforeach()

# The thread runtime built there (with its release at unload) is found before the compiler's: the
# compiler driver links it as -lpthread into every program and DLL.
add_link_options("-L${prefix}/lib")

add_library(PkgConfig::SQLITE3 INTERFACE IMPORTED)
set_target_properties(PkgConfig::SQLITE3 PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${prefix}/include"
  INTERFACE_LINK_LIBRARIES "${prefix}/lib/libsqlite3.a")

add_library(PkgConfig::LIBXML2 INTERFACE IMPORTED)
set_target_properties(PkgConfig::LIBXML2 PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${prefix}/include/libxml2;${prefix}/include"
  INTERFACE_COMPILE_DEFINITIONS "LIBXML_STATIC"
  INTERFACE_LINK_LIBRARIES "${prefix}/lib/libxml2.a;${prefix}/lib/libz.a;ws2_32")

add_library(PkgConfig::LIBXSLT INTERFACE IMPORTED)
set_target_properties(PkgConfig::LIBXSLT PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${prefix}/include"
  INTERFACE_COMPILE_DEFINITIONS "LIBXSLT_STATIC;LIBEXSLT_STATIC"
  INTERFACE_LINK_LIBRARIES "${prefix}/lib/libexslt.a;${prefix}/lib/libxslt.a;PkgConfig::LIBXML2")

install(FILES "${prefix}/licenses/sqlite3.txt" "${prefix}/licenses/libxml2.txt"
  "${prefix}/licenses/libxslt.txt" "${prefix}/licenses/zlib.txt"
  "${prefix}/licenses/winpthreads.txt" DESTINATION licenses)
