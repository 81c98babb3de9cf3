# AdPlug and libbinio compiled from Debian's source packages, for the
# builds that cannot link the installed libraries: the page's WebAssembly
# core and the Windows program. scripts/debian-sources.sh fetches the
# sources; the including project sets ADPLUG_SOURCE and BINIO_SOURCE to
# the unpacked trees and gets two static libraries, binio and adplug, the
# latter with AdPlug's headers as <adplug/...> and <libbinio/...>, as
# they are installed.
if(NOT ADPLUG_SOURCE OR NOT BINIO_SOURCE)
  message(FATAL_ERROR "set ADPLUG_SOURCE and BINIO_SOURCE to the unpacked source packages")
endif()
set(_from_source ${CMAKE_CURRENT_BINARY_DIR}/debian-sources)

# libbinio, with the configuration Debian's package is built with (the
# values of its installed binio.h).
file(READ ${BINIO_SOURCE}/src/binio.h.in _binio_h)
string(REPLACE "@ENABLE_STRING@" "1" _binio_h "${_binio_h}")
string(REPLACE "@ENABLE_IOSTREAM@" "1" _binio_h "${_binio_h}")
string(REPLACE "@ISO_STDLIB@" "1" _binio_h "${_binio_h}")
string(REPLACE "@WITH_MATH@" "1" _binio_h "${_binio_h}")
string(REPLACE "@TYPE_INT@" "long long" _binio_h "${_binio_h}")
string(REPLACE "@TYPE_FLOAT@" "long double" _binio_h "${_binio_h}")
file(WRITE ${_from_source}/binio/binio.h "${_binio_h}")
add_library(binio STATIC ${BINIO_SOURCE}/src/binio.cpp ${BINIO_SOURCE}/src/binfile.cpp
  ${BINIO_SOURCE}/src/binstr.cpp ${BINIO_SOURCE}/src/binwrap.cpp)
target_include_directories(binio SYSTEM PUBLIC ${_from_source}/binio ${BINIO_SOURCE}/src)
target_compile_options(binio PRIVATE -w -O2)
# Written before C++17 (it still says register).
set_target_properties(binio PROPERTIES CXX_STANDARD 14)

# AdPlug: the RIX player, the player base it builds on, the emulated
# chip and the file provider; the library's other players stay out.
# CPlayer's constructor reads CAdPlug::database, which adplug.cpp would
# define together with the table of every player, so it is defined in
# adplug_database.cpp beside this file instead, as adplug.cpp defines it.
add_library(adplug STATIC
  ${ADPLUG_SOURCE}/src/player.cpp ${ADPLUG_SOURCE}/src/rix.cpp ${ADPLUG_SOURCE}/src/emuopl.cpp
  ${ADPLUG_SOURCE}/src/fmopl.c ${ADPLUG_SOURCE}/src/fprovide.cpp ${ADPLUG_SOURCE}/src/debug.c
  ${ADPLUG_SOURCE}/src/database.cpp ${CMAKE_CURRENT_LIST_DIR}/adplug_database.cpp)
target_include_directories(adplug SYSTEM PUBLIC ${_from_source}/include)
target_include_directories(adplug PRIVATE ${ADPLUG_SOURCE}/src)
target_link_libraries(adplug PUBLIC binio)
# As Debian's build has it: -O2, and AdPlug's own stricmp hack.
target_compile_options(adplug PRIVATE -w -O2)
target_compile_definitions(adplug PRIVATE stricmp=strcasecmp)
set_target_properties(adplug PROPERTIES CXX_STANDARD 14)
# The core includes AdPlug's headers as <adplug/...>, as they are installed.
file(GLOB _adplug_headers ${ADPLUG_SOURCE}/src/*.h)
file(COPY ${_adplug_headers} DESTINATION ${_from_source}/include/adplug)
file(COPY ${_from_source}/binio/binio.h ${BINIO_SOURCE}/src/binstr.h ${BINIO_SOURCE}/src/binfile.h
  ${BINIO_SOURCE}/src/binwrap.h DESTINATION ${_from_source}/include/libbinio)
