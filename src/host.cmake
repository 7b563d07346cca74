# The desktop host: its framework layer, services and start-up (qv_host),
# the headless platform used by tests (qv_platform_headless), the program
# itself, the qv-serve tool and the host's tests.

file(GLOB qv_host_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/lib/host/*.cpp")
add_library(qv_host STATIC ${qv_host_sources})
target_include_directories(qv_host PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/lib")
target_link_libraries(qv_host PUBLIC qv_generated_context PkgConfig::HTTPLIB OpenSSL::Crypto nlohmann_json::nlohmann_json
                              Threads::Threads
                              PRIVATE qv_warnings)

add_executable(qv-serve "${CMAKE_CURRENT_SOURCE_DIR}/tools/qv_serve.cpp")
target_link_libraries(qv-serve PRIVATE qv_host qv_web_catalogue qv_warnings)
