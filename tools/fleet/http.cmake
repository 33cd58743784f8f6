# qzr serve's HTTP side (tools/fleet/http_*): Debian's cpp-httplib, OpenSSL
# for the token's digest, and the status page (tools/fleet/page) built into
# the binary. Included by tools/qzr/CMakeLists.txt once qzr_cli exists.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QZR_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(OpenSSL REQUIRED)

set(QZR_PAGE_DIR ${CMAKE_CURRENT_LIST_DIR}/page)
set(QZR_PAGE_FILES index.html=text/html app.js=text/javascript app.css=text/css icon.svg=image/svg+xml)
set(QZR_PAGE_DEPENDS)
foreach(entry ${QZR_PAGE_FILES})
  string(REGEX REPLACE "=.*" "" name "${entry}")
  list(APPEND QZR_PAGE_DEPENDS ${QZR_PAGE_DIR}/${name})
endforeach()
set(QZR_PAGE_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/page_assets.cpp)
string(REPLACE ";" "," QZR_PAGE_LIST "${QZR_PAGE_FILES}")
add_custom_command(
  OUTPUT ${QZR_PAGE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DDIR=${QZR_PAGE_DIR} -DOUT=${QZR_PAGE_SOURCE} -DFILES=${QZR_PAGE_LIST}
          -P ${QZR_PAGE_DIR}/embed.cmake
  DEPENDS ${QZR_PAGE_DEPENDS} ${QZR_PAGE_DIR}/embed.cmake
  COMMENT "Embedding the status page")
target_sources(qzr_cli PRIVATE ${QZR_PAGE_SOURCE})
target_link_libraries(qzr_cli PUBLIC PkgConfig::QZR_HTTPLIB OpenSSL::Crypto)
