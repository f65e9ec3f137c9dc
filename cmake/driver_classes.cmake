# The driver's own Java classes: compiled for the oldest Java the driver
# runs on, and their bytes embedded in the driver library, which defines
# them in the VM at run time.
set(STVN_DRIVER_JAVA ${CMAKE_SOURCE_DIR}/driver/java/RowReader.java)
set(_stvn_classes ${CMAKE_BINARY_DIR}/driver-classes)
set(_stvn_row_reader_class ${_stvn_classes}/org/stelvane/driver/RowReader.class)
set(_stvn_row_reader_cpp ${CMAKE_BINARY_DIR}/generated/row_reader_class.cpp)
add_custom_command(OUTPUT ${_stvn_row_reader_class}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_stvn_classes}
  COMMAND ${JAVAC_EXECUTABLE} --release 8 -Xlint:all -Werror -d ${_stvn_classes} ${STVN_DRIVER_JAVA}
  DEPENDS ${STVN_DRIVER_JAVA}
  COMMENT "Compiling the driver's Java classes")
add_custom_command(OUTPUT ${_stvn_row_reader_cpp}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${_stvn_row_reader_class} -DOUTPUT=${_stvn_row_reader_cpp}
          -DSYMBOL=stvn_row_reader_class -P ${CMAKE_SOURCE_DIR}/cmake/embed_bytes.cmake
  DEPENDS ${_stvn_row_reader_class} ${CMAKE_SOURCE_DIR}/cmake/embed_bytes.cmake
  COMMENT "Embedding the row reader class")
target_sources(stvn_core PRIVATE ${_stvn_row_reader_cpp})
