# Writes the dictionary file IN as the C++ array NAME (with NAME_size beside it) into OUT; run at
# build time by platform/net.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" length)
math(EXPR bytes "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" body "${body}")
file(WRITE "${OUT}.tmp" "// Made from ${IN} at build time; do not edit.\n#include \"platform/net/WireDictionary.h\"\n\nnamespace ic::wirecompression {\nconst unsigned char ${NAME}[] = {\n${body}\n};\nconst size_t ${NAME}Size = ${bytes};\n}  // namespace ic::wirecompression\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
