# qv_add_catalogue(<target> DIR <folder> NAMESPACE <ns> [FUNCTION <name>] [QUALITY <n>]
#                  [STAMP <file>] [DEPENDS <files>...])
#
# Builds a static library holding the files of <folder> as a compiled-in
# asset catalogue, reachable as `qv::CatalogueDescription <ns>::<name>()`
# (declared in the generated header "<target>.h"). The catalogue is remade
# when STAMP or any of DEPENDS changes; for fixture folders in the source
# tree, leave both out and every file of the folder is tracked.
function(qv_add_catalogue target)
  cmake_parse_arguments(ARG "" "DIR;NAMESPACE;FUNCTION;QUALITY;STAMP" "DEPENDS" ${ARGN})
  if(NOT ARG_DIR OR NOT ARG_NAMESPACE)
    message(FATAL_ERROR "qv_add_catalogue(${target}) needs DIR and NAMESPACE")
  endif()
  if(NOT ARG_FUNCTION)
    set(ARG_FUNCTION catalogue_description)
  endif()
  if(NOT ARG_QUALITY)
    set(ARG_QUALITY 11)
  endif()
  set(depends ${ARG_DEPENDS})
  if(ARG_STAMP)
    list(APPEND depends ${ARG_STAMP})
  endif()
  if(NOT ARG_STAMP AND NOT ARG_DEPENDS)
    file(GLOB_RECURSE tracked CONFIGURE_DEPENDS LIST_DIRECTORIES false "${ARG_DIR}/*")
    list(APPEND depends ${tracked})
  endif()

  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  add_custom_command(
    OUTPUT "${out}/catalogue.cpp" "${out}/catalogue.S" "${out}/catalogue.bin" "${out}/${target}.h"
    COMMAND qv-gen catalogue --dist "${ARG_DIR}" --out-dir "${out}" --namespace "${ARG_NAMESPACE}"
            --function "${ARG_FUNCTION}" --header "${target}.h" --quality "${ARG_QUALITY}"
    DEPENDS qv-gen ${depends}
    COMMENT "Compressing ${ARG_DIR} into the asset catalogue ${target}"
    VERBATIM)
  set_source_files_properties("${out}/catalogue.S" PROPERTIES OBJECT_DEPENDS "${out}/catalogue.bin")
  add_library(${target} STATIC "${out}/catalogue.cpp" "${out}/catalogue.S")
  target_include_directories(${target} PUBLIC "${out}")
  target_link_libraries(${target} PUBLIC qv_context)
endfunction()
