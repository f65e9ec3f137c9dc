# The driver's own Java classes: each compiled for the oldest Java the
# driver runs on, and its bytes embedded in the driver library, which
# defines it in the VM at run time (java/row_reader.cpp, java/param_writer.cpp,
# java/class_loaders.cpp). Arguments after the symbol name the driver's
# classes this one calls (compiled first, on its class path; the driver
# defines them in the same loader).
function(stvn_embed_java_class name symbol)
  set(source ${CMAKE_SOURCE_DIR}/driver/java/${name}.java)
  set(classes ${CMAKE_BINARY_DIR}/driver-classes/${name})
  set(class_file ${classes}/org/stelvane/driver/${name}.class)
  set(generated ${CMAKE_BINARY_DIR}/generated/${symbol}.cpp)
  set(class_path ${classes})
  set(used)
  foreach(other ${ARGN})
    string(APPEND class_path ":${CMAKE_BINARY_DIR}/driver-classes/${other}")
    list(APPEND used ${CMAKE_BINARY_DIR}/driver-classes/${other}/org/stelvane/driver/${other}.class)
  endforeach()
  add_custom_command(OUTPUT ${class_file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${classes}
    COMMAND ${JAVAC_EXECUTABLE} --release 8 -Xlint:all -Werror -cp ${class_path} -d ${classes} ${source}
    DEPENDS ${source} ${used}
    COMMENT "Compiling the driver's Java class ${name}")
  add_custom_command(OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${class_file} -DOUTPUT=${generated}
            -DSYMBOL=${symbol} -P ${CMAKE_SOURCE_DIR}/cmake/embed_bytes.cmake
    DEPENDS ${class_file} ${CMAKE_SOURCE_DIR}/cmake/embed_bytes.cmake
    COMMENT "Embedding the Java class ${name}")
  target_sources(stvn_core PRIVATE ${generated})
endfunction()

stvn_embed_java_class(RowReader stvn_row_reader_class)
stvn_embed_java_class(ParamWriter stvn_param_writer_class RowReader)
stvn_embed_java_class(DriverRegistration stvn_driver_registration_class)
stvn_embed_java_class(TypeInfo stvn_type_info_class)
stvn_embed_java_class(ArchiveWarmer stvn_archive_warmer_class)
