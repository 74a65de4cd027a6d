# Writes a module image file as a C++ array: cmake -DIDENT=kName
# -DINPUT=image.xo -DOUTPUT=out.cpp -P embed_image.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" nhex)
math(EXPR size "${nhex} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n"
  "extern const unsigned char ${IDENT}[];\nextern const unsigned long ${IDENT}_size;\n"
  "extern const unsigned char ${IDENT}[] = {${bytes}};\n"
  "extern const unsigned long ${IDENT}_size = ${size};\n")
