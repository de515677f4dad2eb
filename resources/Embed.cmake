# Writes OUTPUT: a C++ source holding the bytes of each file of FILES (a ;-list) as the table
# resources::embeddedSounds(), so that the program carries them without reading anything
# at run time.
set(body "")
set(entries "")
set(n 0)
foreach(path IN LISTS FILES)
    get_filename_component(name "${path}" NAME)
    file(READ "${path}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
    string(APPEND body "const unsigned char k${n}[] = {\n    ${bytes}\n};\n")
    string(APPEND entries "        {\"${name}\", k${n}, sizeof k${n}},\n")
    math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp"
    "// Generated from resources/sounds by resources/Embed.cmake: do not edit.\n"
    "#include \"resources/Sounds.h\"\n\n"
    "namespace resources {\n\nnamespace {\n\n${body}\n} // namespace\n\n"
    "const std::vector<EmbeddedFile> &embeddedSounds()\n{\n"
    "    static const std::vector<EmbeddedFile> files = {\n${entries}    };\n"
    "    return files;\n}\n\n} // namespace resources\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
