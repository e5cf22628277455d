# qst_gresource(<target> <manifest.gresource.xml> C_NAME <name>): an object library holding the
# resource bundle the manifest lists (its files lie beside it), compiled at build time with
# glib-compile-resources. The bundle registers itself with GLib when the program starts, so link
# the object library straight into executables (objects in a static library would be dropped).
find_program(QST_GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

function(qst_gresource target manifest)
  cmake_parse_arguments(ARG "" "C_NAME" "" ${ARGN})
  get_filename_component(dir ${manifest} DIRECTORY)
  file(GLOB inputs CONFIGURE_DEPENDS ${dir}/*)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.c)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${QST_GLIB_COMPILE_RESOURCES} --generate-source --c-name ${ARG_C_NAME}
            --sourcedir=${dir} --target=${out} ${manifest}
    DEPENDS ${inputs}
    COMMENT "Compiling the resource bundle ${target}"
    VERBATIM)
  add_library(${target} OBJECT ${out})
  target_link_libraries(${target} PRIVATE PkgConfig::GTK3)
endfunction()
