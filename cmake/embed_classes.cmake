# Writes OUT, a C++ source holding every .class file under CLASSES as a byte
# array, with the table that java/embedded_classes.h declares.
file(GLOB_RECURSE classes RELATIVE ${CLASSES} ${CLASSES}/*.class)
list(SORT classes)
set(arrays "")
set(table "")
set(count 0)
foreach(c ${classes})
  file(READ ${CLASSES}/${c} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n  " bytes "${bytes}")
  string(REGEX REPLACE "\\.class$" "" name "${c}")
  string(APPEND arrays "const unsigned char class_${count}[] = {\n  ${bytes}\n};\n")
  string(APPEND table "    {\"${name}\", class_${count}, ${size}},\n")
  math(EXPR count "${count} + 1")
endforeach()
file(WRITE ${OUT}.tmp
  "// Made by the build from driver/java/*.java; do not edit.\n"
  "#include \"java/embedded_classes.h\"\n\n"
  "namespace {\n${arrays}}  // namespace\n\n"
  "const embedded_class embedded_classes[] = {\n${table}};\n"
  "const size_t embedded_class_count = ${count};\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
