# Capability tables: the real configuration, a table generated from the first
# two declarations alone, hand-written sources, and the generator's refusals.
set(qv_capabilities_two_dir "${CMAKE_CURRENT_SOURCE_DIR}/fixtures/capabilities-two")
set(qv_capabilities_two_out "${CMAKE_CURRENT_BINARY_DIR}/generated/capabilities_two.cpp")
file(GLOB qv_capabilities_two_files CONFIGURE_DEPENDS "${qv_capabilities_two_dir}/*.json")
file(GLOB qv_capability_manifest_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/capabilities/manifests/*.json")
add_custom_command(
  OUTPUT "${qv_capabilities_two_out}"
  COMMAND qv-gen capabilities --capabilities "${qv_capabilities_two_dir}"
          --manifests "${CMAKE_SOURCE_DIR}/capabilities/manifests" --out "${qv_capabilities_two_out}"
          --namespace qv::fixture::two
  DEPENDS qv-gen ${qv_capabilities_two_files} ${qv_capability_manifest_files}
  COMMENT "Generating the two-declaration capability fixture"
  VERBATIM)
add_library(qv_capabilities_two STATIC "${qv_capabilities_two_out}")
target_link_libraries(qv_capabilities_two PUBLIC qv_context)

add_executable(capability_tests
  "${CMAKE_CURRENT_SOURCE_DIR}/capability_table_test.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/capability_admission_test.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/capability_generator_test.cpp")
target_link_libraries(capability_tests PRIVATE qv_context qv_generated_context qv_capabilities_two qv_warnings
                                               GTest::gtest_main)
target_compile_definitions(capability_tests PRIVATE QV_GEN_PATH="$<TARGET_FILE:qv-gen>")
add_dependencies(capability_tests qv-gen)
gtest_discover_tests(capability_tests)
