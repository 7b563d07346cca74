# The serve-only host with the test build of the web client (`npm run
# build:e2e`, which writes dist-e2e/ and dist-e2e.stamp), for the end-to-end
# specs that drive the data layer through the page's test hooks. Built only
# when that build exists at configure time.

set(QV_E2E_DIST_DIR "${CMAKE_SOURCE_DIR}/dist-e2e" CACHE PATH "Folder of the web client's test build")
set(QV_E2E_DIST_STAMP "${CMAKE_SOURCE_DIR}/dist-e2e.stamp" CACHE FILEPATH "Stamp written by the web test build")

if(EXISTS "${QV_E2E_DIST_STAMP}" AND EXISTS "${QV_E2E_DIST_DIR}/index.html")
  qv_add_catalogue(qv_web_e2e_catalogue DIR "${QV_E2E_DIST_DIR}" NAMESPACE qv::generated::e2e FUNCTION web_catalogue
                   STAMP "${QV_E2E_DIST_STAMP}")
  add_executable(qv-serve-e2e "${CMAKE_CURRENT_SOURCE_DIR}/tools/qv_serve.cpp")
  target_link_libraries(qv-serve-e2e PRIVATE qv_host qv_web_e2e_catalogue qv_warnings)
  target_compile_definitions(qv-serve-e2e PRIVATE QV_SERVE_TEST_BUILD)
endif()
