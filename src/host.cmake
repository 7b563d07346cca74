# The desktop host: its framework layer, services and start-up (qv_host),
# the headless platform used by tests (qv_platform_headless), the program
# itself, the qv-serve tool and the host's tests.

# The socket layer under the asset server.
add_library(qv_platform_posix STATIC "${CMAKE_CURRENT_SOURCE_DIR}/platform/posix/stream_socket.cpp")
target_include_directories(qv_platform_posix PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/lib")
target_link_libraries(qv_platform_posix PUBLIC qv_context PRIVATE qv_warnings)

file(GLOB qv_host_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/lib/host/*.cpp")
add_library(qv_host STATIC ${qv_host_sources})
target_include_directories(qv_host PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/lib")
target_link_libraries(qv_host PUBLIC qv_generated_context qv_web_catalogue qv_platform_posix PkgConfig::HTTPLIB OpenSSL::Crypto nlohmann_json::nlohmann_json
                              Threads::Threads
                              PRIVATE qv_warnings)

add_executable(qv-serve "${CMAKE_CURRENT_SOURCE_DIR}/tools/qv_serve.cpp")
target_link_libraries(qv-serve PRIVATE qv_host qv_web_catalogue qv_warnings)
include("${CMAKE_CURRENT_LIST_DIR}/e2e.cmake")

# The headless platform: the test double that lets everything but the
# window run without a display.
add_library(qv_platform_headless STATIC "${CMAKE_CURRENT_SOURCE_DIR}/platform/headless/headless_platform.cpp")
target_include_directories(qv_platform_headless PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/lib")
target_link_libraries(qv_platform_headless PUBLIC qv_context PRIVATE qv_warnings)

# The desktop program and its WebKitGTK back end are built by the back end's
# own fragment, platform/gtk/gtk.cmake, which src/CMakeLists.txt includes.

# A stand-in for a large web client build, for the benchmark and for tests
# that need an answer larger than the socket buffers.
add_executable(qv-synthetic-dist "${CMAKE_SOURCE_DIR}/bench/asset-server-synthetic-dist.cpp")
set(qv_synthetic_dist "${CMAKE_BINARY_DIR}/synthetic-dist")
add_custom_command(
  OUTPUT "${qv_synthetic_dist}/index.html" "${qv_synthetic_dist}/assets/synthetic.js"
  COMMAND qv-synthetic-dist "${qv_synthetic_dist}" 4194304
  DEPENDS qv-synthetic-dist
  COMMENT "Writing the synthetic web client build"
  VERBATIM)
qv_add_catalogue(qv_bench_catalogue DIR "${qv_synthetic_dist}" NAMESPACE qv::bench
                 DEPENDS "${qv_synthetic_dist}/index.html" "${qv_synthetic_dist}/assets/synthetic.js")

add_executable(qv-asset-bench-server "${CMAKE_SOURCE_DIR}/bench/asset-server-bench-server.cpp")
target_link_libraries(qv-asset-bench-server PRIVATE qv_host qv_bench_catalogue qv_web_catalogue qv_warnings)

if(QV_BUILD_TESTS)
  set(qv_host_fixtures "${CMAKE_CURRENT_SOURCE_DIR}/tests/host/fixtures")
  qv_add_catalogue(qv_host_site_catalogue DIR "${qv_host_fixtures}/site" NAMESPACE qv::host_fixture::site QUALITY 5)
  qv_add_catalogue(qv_host_no_shell_catalogue DIR "${qv_host_fixtures}/no-shell" NAMESPACE qv::host_fixture::no_shell
                   QUALITY 5)

  # Runs the real start-up on the headless platform in a process of its
  # own, so that the tests can watch its exit status and its output.
  add_executable(qv-startup-probe "${CMAKE_CURRENT_SOURCE_DIR}/tests/host/startup_probe.cpp")
  target_link_libraries(qv-startup-probe PRIVATE qv_host qv_platform_headless qv_host_site_catalogue qv_warnings)

  add_executable(host_tests
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/host/asset_server_test.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/host/local_server_plugin_test.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/host/read_file_test.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/host/capture_service_test.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/host/opener_service_test.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/host/command_bridge_test.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/host/bridge_script_test.cpp")
  target_link_libraries(host_tests PRIVATE qv_host qv_platform_headless qv_host_site_catalogue
                                           qv_host_no_shell_catalogue qv_bench_catalogue qv_warnings GTest::gtest_main)
  target_compile_definitions(host_tests PRIVATE QV_NODE_PROGRAM="node")
  gtest_discover_tests(host_tests)

  # The start-up suite uses the program's own port 9527 for part of its
  # cases, so it never runs beside another suite that does.
  add_executable(host_startup_tests "${CMAKE_CURRENT_SOURCE_DIR}/tests/host/startup_test.cpp")
  target_link_libraries(host_startup_tests PRIVATE qv_host qv_platform_headless qv_warnings GTest::gtest_main)
  target_compile_definitions(host_startup_tests PRIVATE QV_STARTUP_PROBE="$<TARGET_FILE:qv-startup-probe>")
  add_dependencies(host_startup_tests qv-startup-probe)
  gtest_discover_tests(host_startup_tests PROPERTIES RESOURCE_LOCK port9527)
endif()
